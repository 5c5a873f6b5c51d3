#include "views/status_http/http_front.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <utility>

#include "views/status_http/request_stream.h"

namespace vask::status_http {
namespace {

constexpr std::int64_t kMaxPollMs = 1000;
constexpr std::int64_t kOutOfDescriptorsPauseMs = 100;
constexpr int kAcceptBurst = 16;  // connections taken a pass; the rest wait for the next

bool HeadersComplete(std::string_view received) {
  return received.find("\r\n\r\n") != received.npos || received.find("\n\n") != received.npos;
}

std::uint64_t DescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return UINT64_MAX;
  }
  return limit.rlim_cur;
}

bool WouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

}  // namespace

std::size_t ConnectionsAllowed(const FrontLimits& limits, std::uint64_t descriptorLimit) {
  const std::uint64_t beside =
      descriptorLimit > kReservedDescriptors ? descriptorLimit - kReservedDescriptors : 1;
  return static_cast<std::size_t>(
      std::clamp<std::uint64_t>(beside, 1, std::max<std::size_t>(limits.maxConnections, 1)));
}

HttpFront::HttpFront(UniqueFd listener, UniqueFd wake, FrontLimits limits, Serve serve, NowMs now)
    : listener_(std::move(listener)),
      wake_(std::move(wake)),
      limits_(limits),
      allowed_(ConnectionsAllowed(limits, DescriptorLimit())),
      serve_(std::move(serve)),
      now_(std::move(now)),
      thread_([this] { Run(); }) {}

HttpFront::~HttpFront() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_.Get(), &one, sizeof one);
  thread_.join();
}

void HttpFront::Run() {
  for (;;) {
    polls_.clear();
    polls_.push_back({wake_.Get(), POLLIN, 0});
    const bool accepting = now_() >= acceptPausedUntil_;
    polls_.push_back({accepting ? listener_.Get() : -1, POLLIN, 0});  // poll skips -1
    for (const Connection& c : connections_) {
      const short wanted = c.phase == Phase::kWriting ? POLLOUT : POLLIN;
      polls_.push_back({c.fd.Get(), wanted, 0});
    }
    ::poll(polls_.data(), polls_.size(), PollTimeoutMs(now_()));
    if (polls_[0].revents != 0) return;  // the stop request: the connections close with us
    const std::int64_t now = now_();
    for (std::size_t i = 0; i < connections_.size(); ++i) {
      if (polls_[i + 2].revents == 0) continue;
      // An error or a hang-up shows in the read or the send that follows.
      Connection& c = connections_[i];
      if (c.phase == Phase::kWriting) {
        Flush(c, now);
      } else {
        Receive(c, now);
      }
    }
    Expire(now);
    std::erase_if(connections_, [](const Connection& c) { return !c.fd.Valid(); });
    if ((polls_[1].revents & POLLIN) != 0) AcceptWaiting(now);
  }
}

std::int64_t HttpFront::LimitMs(Phase phase) const {
  switch (phase) {
    case Phase::kIdle:
      return limits_.idleMs;
    case Phase::kReading:
      return limits_.requestMs;
    case Phase::kWriting:
      return limits_.writeMs;
  }
  return 0;
}

// Until the first connection's limit runs out, or the accepting resumes.
int HttpFront::PollTimeoutMs(std::int64_t now) const {
  std::int64_t timeout = kMaxPollMs;
  if (acceptPausedUntil_ > now) timeout = std::min(timeout, acceptPausedUntil_ - now);
  for (const Connection& c : connections_) {
    timeout = std::min(timeout, c.since + LimitMs(c.phase) - now);
  }
  return static_cast<int>(std::max<std::int64_t>(timeout, 0));
}

void HttpFront::Receive(Connection& c, std::int64_t now) {
  std::array<char, 4096> buffer;
  const std::size_t room = limits_.maxRequestBytes - c.received.size();
  const ssize_t n = ::recv(c.fd.Get(), buffer.data(), std::min(room, buffer.size()), 0);
  if (n < 0 && WouldBlock(errno)) return;
  if (n <= 0) {
    c.fd.Reset();  // the client left, or its connection failed
    return;
  }
  if (c.phase == Phase::kIdle) {
    c.phase = Phase::kReading;  // the request's time runs from its first byte
    c.since = now;
  }
  c.received.append(buffer.data(), static_cast<std::size_t>(n));
  ServeArrived(c, now);
}

// Serves the request at the front of what arrived once its headers are complete; a request
// that outgrows the buffer before that is no request of this page.
void HttpFront::ServeArrived(Connection& c, std::int64_t now) {
  if (!HeadersComplete(c.received)) {
    if (c.received.size() >= limits_.maxRequestBytes) c.fd.Reset();
    return;
  }
  RequestStream stream(c.fd.Get(), c.received, c.response, c.peerAddress, c.peerPort);
  const bool last = c.served + 1 >= limits_.requestsPerConnection;
  bool closed = false;
  bool served = false;
  try {
    served = serve_(stream, last, closed);
  } catch (...) {
    served = false;  // nothing of the library's may end the thread
  }
  c.received.erase(0, stream.Consumed());
  ++c.served;
  c.closeAfterResponse = !served || closed || last;
  c.phase = Phase::kWriting;
  c.since = now;
  Flush(c, now);
}

// Sends what the socket takes now; the rest when it can take more.
void HttpFront::Flush(Connection& c, std::int64_t now) {
  while (c.sent < c.response.size()) {
    const ssize_t n = ::send(c.fd.Get(), c.response.data() + c.sent, c.response.size() - c.sent,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && WouldBlock(errno)) return;
    if (n <= 0) {
      c.fd.Reset();
      return;
    }
    c.sent += static_cast<std::size_t>(n);
  }
  c.response.clear();
  c.sent = 0;
  if (c.closeAfterResponse) {
    c.fd.Reset();
    return;
  }
  c.phase = c.received.empty() ? Phase::kIdle : Phase::kReading;
  c.since = now;
  if (!c.received.empty()) ServeArrived(c, now);  // a request sent before its answer came
}

void HttpFront::Expire(std::int64_t now) {
  for (Connection& c : connections_) {
    if (c.fd.Valid() && now - c.since >= LimitMs(c.phase)) c.fd.Reset();
  }
}

// Room for a newcomer: the connection that has waited longest without a request goes first,
// then the one that has been sending its request longest. One whose response is leaving stays.
bool HttpFront::DropOldest(Phase phase) {
  auto oldest = connections_.end();
  for (auto c = connections_.begin(); c != connections_.end(); ++c) {
    if (c->phase == phase && (oldest == connections_.end() || c->since < oldest->since)) {
      oldest = c;
    }
  }
  if (oldest == connections_.end()) return false;
  connections_.erase(oldest);
  return true;
}

void HttpFront::AcceptWaiting(std::int64_t now) {
  for (int i = 0; i < kAcceptBurst; ++i) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    UniqueFd fd(::accept4(listener_.Get(), reinterpret_cast<sockaddr*>(&peer), &size,
                          SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd.Valid()) {
      // Out of descriptors: the backlog stays readable, so wait a little instead of spinning.
      if (errno == EMFILE || errno == ENFILE) acceptPausedUntil_ = now + kOutOfDescriptorsPauseMs;
      return;
    }
    if (connections_.size() >= allowed_ && !DropOldest(Phase::kIdle) &&
        !DropOldest(Phase::kReading)) {
      continue;  // every connection is being answered: the newcomer is closed
    }
    std::array<char, INET_ADDRSTRLEN> address{};
    ::inet_ntop(AF_INET, &peer.sin_addr, address.data(), address.size());
    Connection& c = connections_.emplace_back();
    c.fd = std::move(fd);
    c.peerAddress = address.data();
    c.peerPort = ntohs(peer.sin_port);
    c.since = now;
  }
}

}  // namespace vask::status_http
