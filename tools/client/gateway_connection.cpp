/*
 * Buffers a gateway's byte stream and cuts it into replies at each CR. ReadMore alone takes bytes
 * from the socket and appends them to pending_; the reading methods above it loop on it and differ
 * in when they stop. closed_ is set by a failed send or read and never cleared, while bytes
 * already pending can still be taken afterwards.
 */
#include "tools/client/gateway_connection.h"

#include <array>
#include <chrono>
#include <memory>
#include <utility>

#include "tools/client/connection_sockets.h"

namespace vask::tools {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative: poll would take a negative timeout as a wait without end. Past the deadline the
// result is 0, which still checks once for bytes already there.
int MsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

Result<GatewayConnection> GatewayConnection::Open(const std::string& host, int port,
                                                  int timeoutMs) {
  // Must come before getaddrinfo, which on Windows needs Winsock running.
  if (const Result<void> started = StartSockets(); !started) return started.Why();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int failed =
          ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found)) {
    return LookupFailure(failed);
  }
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
  Result<ClientSocket> socket = Failure{"no address to connect to"};
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    socket = ConnectOne(*a, timeoutMs);
    if (socket) return GatewayConnection(std::move(*socket));
  }
  return socket.Why();  // the last address's reason
}

bool GatewayConnection::Send(std::string_view line) {
  std::string bytes(line);
  bytes += '\r';
  for (std::size_t sent = 0; sent < bytes.size() && !closed_;) {
    const long n = SendSome(socket_, std::string_view(bytes).substr(sent));
    if (n <= 0) closed_ = true;
    if (n > 0) sent += static_cast<std::size_t>(n);
  }
  return !closed_;
}

bool GatewayConnection::ReadMore(int timeoutMs) {
  if (!WaitReadable(socket_, timeoutMs)) return false;
  std::array<char, 1024> buffer{};
  const long n = ReceiveSome(socket_, buffer);
  if (n <= 0) {
    closed_ = true;  // the gateway closed, or the connection broke
    return false;
  }
  pending_.append(buffer.data(), static_cast<std::size_t>(n));
  return true;
}

ReadResult GatewayConnection::ReadLine(int timeoutMs, std::string& line) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Looks in pending_ before the socket: after "A\rB\r" arrives in one read, this call returns
    // "A" and the next returns "B" without waiting.
    if (const auto cr = pending_.find('\r'); cr != std::string::npos) {
      line = pending_.substr(0, cr);
      pending_.erase(0, cr + 1);
      return ReadResult::kLine;
    }
    if (closed_) {
      line = std::exchange(pending_, {});
      return ReadResult::kClosed;
    }
    // ReadMore is false for a timeout and for a close alike, and closed_ tells them apart. After a
    // close the loop goes round once more to hand over what is pending.
    if (!ReadMore(MsUntil(deadline)) && !closed_) return ReadResult::kTimeout;
  }
}

bool GatewayConnection::ClosesWithin(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // Bytes that arrive end the wait and stay in pending_ for a later read.
  while (!closed_ && pending_.empty() && ReadMore(MsUntil(deadline))) {
  }
  return closed_ && pending_.empty();
}

std::string GatewayConnection::TakeUnread() {
  // A zero timeout drains what is there without waiting. Called before a send, it keeps a late
  // reply from passing for the next command's, and it also notices a close.
  while (!closed_ && ReadMore(0)) {
  }
  return std::exchange(pending_, {});
}

}  // namespace vask::tools
