#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <optional>

#include "platform/socket_layer.h"
#include "platform/unique_fd.h"

namespace vask {
namespace {

// What the wait found stays true only while nothing else happens.
constexpr auto kFoundLifetime = std::chrono::milliseconds(1);

// A closed or failed socket counts as ready: the receive that follows finds out.
int Ready(const pollfd& p) {
  return (p.revents & (p.events | POLLERR | POLLHUP | POLLNVAL)) != 0 ? 1 : 0;
}

int Fd(SocketHandle s) {
  return static_cast<int>(s);
}

int PollOne(SocketHandle s, short events) {
  pollfd p{Fd(s), events, 0};
  const int r = ::poll(&p, 1, 0);
  return r <= 0 ? r : Ready(p);
}

constexpr std::size_t kMaxWaited = 16;

}  // namespace

struct SystemSocketLayer::Native {
  struct Found {
    SocketHandle socket = kNoSocket;
    int ready = 0;
  };
  // The answer of the last wait for s, which it uses up; none when it is gone or too old.
  std::optional<int> TakeFound(SocketHandle s);
  void ForgetFound();

  // Readable from a Wake until the next start: two workers wait on it, and a wait that took it
  // away could leave the other asleep, whose poll finds it empty again once woken.
  UniqueFd wake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  std::mutex foundMutex;  // the dialog's thread closes sockets too
  std::array<Found, kMaxWaited> found{};
  std::size_t foundCount = 0;
  std::chrono::steady_clock::time_point foundAt{};
};

SystemSocketLayer::SystemSocketLayer() : native_(std::make_unique<Native>()) {}

SystemSocketLayer::~SystemSocketLayer() = default;

Result<void> SystemSocketLayer::Startup() {
  // POSIX sockets need no start-up; a Wake of the last run is forgotten.
  std::uint64_t woken = 0;
  [[maybe_unused]] const ssize_t read = ::read(native_->wake.Get(), &woken, sizeof woken);
  return {};
}

void SystemSocketLayer::Wake() {
  const std::uint64_t one = 1;
  // Refused only when the counter is at its limit, and then it is readable already.
  [[maybe_unused]] const ssize_t written = ::write(native_->wake.Get(), &one, sizeof one);
}

Result<SocketHandle> SystemSocketLayer::CreateStreamSocket() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return SystemFailure(errno);
  return s;
}

Result<void> SystemSocketLayer::Bind(SocketHandle s, std::uint32_t ipv4HostOrder,
                                     std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(ipv4HostOrder);
  if (::bind(Fd(s), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return SystemFailure(errno);
  }
  return {};
}

Result<void> SystemSocketLayer::Listen(SocketHandle s, int backlog) {
  if (::listen(Fd(s), backlog) != 0) return SystemFailure(errno);
  return {};
}

Result<AcceptedPeer> SystemSocketLayer::Accept(SocketHandle listener) {
  native_->ForgetFound();
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  const int s = ::accept4(Fd(listener), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
  if (s < 0) return SystemFailure(errno);
  return AcceptedPeer{s, Ipv4Text(ntohl(peer.sin_addr.s_addr)), ntohs(peer.sin_port)};
}

void SystemSocketLayer::Close(SocketHandle s) {
  native_->ForgetFound();  // the number may come back as another socket
  if (s >= 0) ::close(Fd(s));
}

int SystemSocketLayer::PollReadable(SocketHandle s) {
  if (const std::optional<int> found = native_->TakeFound(s)) return *found;
  return PollOne(s, POLLIN);
}

void SystemSocketLayer::WaitReady(std::span<const SocketHandle> readable,
                                  std::span<const SocketHandle> writable, int timeoutMs) {
  std::array<pollfd, 2 * kMaxWaited + 1> fds{};
  std::size_t n = 0;
  for (SocketHandle s : readable) {
    if (s >= 0 && n < kMaxWaited) fds[n++] = pollfd{Fd(s), POLLIN, 0};
  }
  const std::size_t readCount = n;  // only these answer the polls that follow
  for (SocketHandle s : writable) {
    if (s >= 0 && n < 2 * kMaxWaited) fds[n++] = pollfd{Fd(s), POLLOUT, 0};
  }
  const int wake = native_->wake.Get();
  fds[n] = pollfd{wake, POLLIN, 0};  // a negative descriptor is passed over
  const int r = ::poll(fds.data(), n + 1, timeoutMs);
  std::lock_guard lock(native_->foundMutex);
  native_->foundCount = r < 0 ? 0 : readCount;
  for (std::size_t i = 0; i < native_->foundCount; ++i)
    native_->found[i] = {fds[i].fd, Ready(fds[i])};
  native_->foundAt = std::chrono::steady_clock::now();
}

bool SystemSocketLayer::PeerHungUp(SocketHandle s) {
  char byte = 0;
  const ssize_t n = ::recv(Fd(s), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n >= 0) return n == 0;
  return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

Result<void> SystemSocketLayer::EnableKeepAlive(SocketHandle s, std::chrono::seconds idle,
                                                std::chrono::seconds interval, int count,
                                                std::chrono::milliseconds userTimeout) {
  const int fd = Fd(s);
  const int on = 1;
  const int idleS = static_cast<int>(idle.count());
  const int intervalS = static_cast<int>(interval.count());
  const auto userTimeoutMs = static_cast<unsigned>(userTimeout.count());
  if (::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0 ||
      ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleS, sizeof idleS) != 0 ||
      ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalS, sizeof intervalS) != 0 ||
      ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count) != 0 ||
      ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs) != 0) {
    return SystemFailure(errno);
  }
  return {};
}

std::optional<int> SystemSocketLayer::Native::TakeFound(SocketHandle s) {
  std::lock_guard lock(foundMutex);
  if (foundCount == 0) return std::nullopt;
  if (std::chrono::steady_clock::now() - foundAt > kFoundLifetime) {
    foundCount = 0;
    return std::nullopt;
  }
  for (std::size_t i = 0; i < foundCount; ++i) {
    if (found[i].socket != s) continue;
    const int ready = found[i].ready;
    found[i] = found[--foundCount];
    return ready;
  }
  return std::nullopt;
}

void SystemSocketLayer::Native::ForgetFound() {
  std::lock_guard lock(foundMutex);
  foundCount = 0;
}

long SystemSocketLayer::Send(SocketHandle s, std::span<const char> bytes) {
  native_->ForgetFound();
  return ::send(Fd(s), bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

long SystemSocketLayer::SendNow(SocketHandle s, std::span<const char> bytes) {
  native_->ForgetFound();
  const ssize_t sent = ::send(Fd(s), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;  // no room now
  return sent;
}

long SystemSocketLayer::Receive(SocketHandle s, std::span<char> buffer) {
  native_->ForgetFound();
  return ::recv(Fd(s), buffer.data(), buffer.size(), 0);
}

std::string SystemSocketLayer::HostName() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) return {};
  return name.data();
}

std::vector<std::uint32_t> SystemSocketLayer::ResolveIPv4(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::vector<std::uint32_t> addresses;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return addresses;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    addresses.push_back(ntohl(in->sin_addr.s_addr));
  }
  ::freeaddrinfo(found);
  return addresses;
}

std::vector<std::uint32_t> SystemSocketLayer::InterfaceIPv4() {
  ifaddrs* list = nullptr;
  std::vector<std::uint32_t> addresses;
  if (::getifaddrs(&list) != 0) return addresses;
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    addresses.push_back(ntohl(in->sin_addr.s_addr));
  }
  ::freeifaddrs(list);
  return addresses;
}

}  // namespace vask
