#include "tools/client/gateway_connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <memory>

namespace vask::tools {
namespace {

using Clock = std::chrono::steady_clock;

int MsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// A non-blocking connect bounded by timeoutMs; the socket is blocking again afterwards.
Result<UniqueFd> ConnectOne(const addrinfo& a, int timeoutMs) {
  UniqueFd fd(::socket(a.ai_family, a.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a.ai_protocol));
  if (!fd.Valid()) return SystemFailure(errno);
  if (::connect(fd.Get(), a.ai_addr, a.ai_addrlen) != 0 && errno != EINPROGRESS) {
    return SystemFailure(errno);
  }
  pollfd p{fd.Get(), POLLOUT, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) {
    return Failure{"no answer within " + std::to_string(timeoutMs) + " ms"};
  }
  int failure = 0;
  socklen_t size = sizeof failure;
  ::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &failure, &size);
  if (failure != 0) return SystemFailure(failure);
  ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

Result<GatewayConnection> GatewayConnection::Open(const std::string& host, int port,
                                                  int timeoutMs) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int failed =
          ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found)) {
    return Failure{::gai_strerror(failed)};
  }
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
  Result<UniqueFd> fd = Failure{"no address to connect to"};
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    fd = ConnectOne(*a, timeoutMs);
    if (fd) return GatewayConnection(std::move(*fd));
  }
  return fd.Why();  // the last address's reason
}

bool GatewayConnection::Send(std::string_view line) {
  std::string bytes(line);
  bytes += '\r';
  for (std::size_t sent = 0; sent < bytes.size() && !closed_;) {
    const long n = ::send(fd_.Get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) closed_ = true;
    if (n > 0) sent += static_cast<std::size_t>(n);
  }
  return !closed_;
}

ReadResult GatewayConnection::ReadLine(int timeoutMs, std::string& line) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (const auto cr = pending_.find('\r'); cr != std::string::npos) {
      line = pending_.substr(0, cr);
      pending_.erase(0, cr + 1);
      return ReadResult::kLine;
    }
    if (closed_) {
      line = std::exchange(pending_, {});
      return ReadResult::kClosed;
    }
    if (!ReadMore(MsUntil(deadline)) && !closed_) return ReadResult::kTimeout;
  }
}

bool GatewayConnection::ClosesWithin(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!closed_ && pending_.empty() && ReadMore(MsUntil(deadline))) {
  }
  return closed_ && pending_.empty();
}

std::string GatewayConnection::TakeUnread() {
  while (!closed_ && ReadMore(0)) {
  }
  return std::exchange(pending_, {});
}

bool GatewayConnection::ReadMore(int timeoutMs) {
  pollfd p{fd_.Get(), POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  std::array<char, 1024> buffer{};
  const long n = ::recv(fd_.Get(), buffer.data(), buffer.size(), 0);
  if (n <= 0) {
    closed_ = true;  // the gateway closed, or the connection broke
    return false;
  }
  pending_.append(buffer.data(), static_cast<std::size_t>(n));
  return true;
}

}  // namespace vask::tools
