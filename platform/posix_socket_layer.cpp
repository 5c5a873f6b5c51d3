#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <optional>
#include <thread>
#include <utility>

#include "platform/posix_direct_calls.h"
#include "platform/posix_epoll_set.h"
#include "platform/socket_layer.h"
#include "platform/unique_fd.h"

namespace vask {
namespace {

constexpr std::size_t kMaxWaited = 16;
constexpr std::size_t kCacheLine = 64;
// The threads with a wait set of their own: the two workers and room to spare; a thread beyond
// them waits with poll().
constexpr std::size_t kWaitingThreads = 4;

int Fd(SocketHandle s) {
  return static_cast<int>(s);
}

// A closed or failed socket counts as ready: the receive that follows finds out.
bool ReadableNow(std::uint32_t happened) {
  return (happened & (EPOLLIN | EPOLLERR | EPOLLHUP)) != 0;
}

int PollOneReadable(SocketHandle s) {
  const std::array<EpollSet::Entry, 1> asked{{{Fd(s), EPOLLIN}}};
  std::array<EpollSet::Happened, 1> happened;
  const int r = EpollSet::PollOnce(asked, happened, 0);
  return r <= 0 ? r : (ReadableNow(happened[0].events) ? 1 : 0);
}

// What one wait asks: each socket once, with every event asked of it, and the readable sockets
// among them, whose answers the zero-time polls that follow take. The worker asks the same pass
// after pass: the list is built again only when what it is asked changes. Its words and its
// first readable sockets, which every pass reads, come first: together in few cache lines.
class WaitList {
 public:
  bool Asks(std::span<const SocketHandle> readable, std::span<const SocketHandle> writable,
            int wakeFd) const;
  void Build(std::span<const SocketHandle> readable, std::span<const SocketHandle> writable,
             int wakeFd);
  std::span<const EpollSet::Entry> Entries() const { return {entries_.data(), count_}; }
  // Gives each readable socket its answer: ready or not.
  void MarkFound(std::span<const EpollSet::Happened> happened);
  // The socket's answer, used once; none once forgotten.
  std::optional<int> TakeFound(SocketHandle s);
  void ForgetFound() { answering_ = false; }

 private:
  static constexpr int kTaken = -1;
  struct Found {
    SocketHandle socket;
    int ready;  // 1, 0 or kTaken
  };

  std::span<Found> Reading() { return {reading_.data(), readingCount_}; }
  void Want(int fd, std::uint32_t events);

  // Kept from one wait to the next: each fills only what it asks. The readable and writable
  // sockets it was asked, in their order, unless there were too many to keep: it is then built
  // every time.
  std::uint8_t count_ = 0;
  std::uint8_t readingCount_ = 0;
  std::uint8_t writingCount_ = 0;
  bool answering_ = false;
  bool kept_ = false;
  int wakeAsked_ = -1;
  std::array<Found, kMaxWaited> reading_;
  std::array<SocketHandle, kMaxWaited> writing_;
  std::array<EpollSet::Entry, EpollSet::kMaxEntries> entries_;
};

bool WaitList::Asks(std::span<const SocketHandle> readable, std::span<const SocketHandle> writable,
                    int wakeFd) const {
  if (!kept_ || wakeFd != wakeAsked_ || readable.size() != readingCount_ ||
      writable.size() != writingCount_) {
    return false;
  }
  for (std::size_t i = 0; i < readable.size(); ++i) {
    if (readable[i] != reading_[i].socket) return false;
  }
  for (std::size_t i = 0; i < writable.size(); ++i) {
    if (writable[i] != writing_[i]) return false;
  }
  return true;
}

void WaitList::Build(std::span<const SocketHandle> readable, std::span<const SocketHandle> writable,
                     int wakeFd) {
  count_ = 0;
  readingCount_ = 0;
  writingCount_ = 0;
  answering_ = false;
  kept_ = readable.size() <= kMaxWaited && writable.size() <= kMaxWaited;
  for (SocketHandle s : readable.first(std::min(readable.size(), kMaxWaited))) {
    reading_[readingCount_++] = {s, kTaken};
    if (s >= 0) Want(Fd(s), EPOLLIN);
  }
  for (SocketHandle s : writable.first(std::min(writable.size(), kMaxWaited))) {
    writing_[writingCount_++] = s;
    if (s >= 0) Want(Fd(s), EPOLLOUT);
  }
  if (wakeFd >= 0) Want(wakeFd, EPOLLIN);
  wakeAsked_ = wakeFd;
}

void WaitList::Want(int fd, std::uint32_t events) {
  for (EpollSet::Entry& had : std::span(entries_.data(), count_)) {
    if (had.fd == fd) {
      had.events |= events;
      return;
    }
  }
  entries_[count_++] = {fd, events};
}

void WaitList::MarkFound(std::span<const EpollSet::Happened> happened) {
  for (Found& f : Reading()) f.ready = 0;
  for (const EpollSet::Happened& h : happened) {
    if (!ReadableNow(h.events)) continue;
    for (Found& f : Reading()) {
      if (Fd(f.socket) == h.fd) f.ready = 1;
    }
  }
  answering_ = true;
}

std::optional<int> WaitList::TakeFound(SocketHandle s) {
  if (!answering_) return std::nullopt;
  for (Found& f : Reading()) {
    if (f.socket != s || f.ready == kTaken) continue;
    return std::exchange(f.ready, kTaken);
  }
  return std::nullopt;
}

// A thread beyond the waiters: the polls that follow its wait make their own system calls.
void PollWithoutSet(std::span<const SocketHandle> readable, std::span<const SocketHandle> writable,
                    int wakeFd, int timeoutMs) {
  WaitList list;
  list.Build(readable, writable, wakeFd);
  std::array<EpollSet::Happened, EpollSet::kMaxEntries> happened;
  EpollSet::PollOnce(list.Entries(), happened, timeoutMs);
}

std::atomic<std::uint64_t> nextLayerId{1};

// While a client sends request after request, the wait for its next one is the receive itself,
// as a one-client relay's is: a wait on the kernel's set and then a receive cost a system call
// and a wake-up more. Such a receive ends within kStreamingWaitMs, and a full wait, which
// watches the listeners and the wake as well, comes at least that often: a new connection and
// a stop are noticed that much later at most.
constexpr int kStreamingWaitMs = 20;

std::int64_t CoarseNowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace

struct SystemSocketLayer::Native {
  // One waiting thread's own: its wait set and its last wait, whose answers for its readable
  // sockets answer its zero-time polls.
  // Each pass reads its words and the first of its wait list's: they come first, in the lines
  // of its own.
  struct alignas(kCacheLine) Waiter {
    std::atomic<std::thread::id> owner{};
    std::uint64_t closesSeen = 0;  // the layer's closes when the set was last renewed
    // The client the thread last received bytes from, whose next bytes may come at once.
    SocketHandle streaming = kNoSocket;
    std::int64_t fullWaitMs = 0;  // when the last full wait began
    // The socket given kStreamingWaitMs as its receive limit, and the layer's closes then.
    SocketHandle limited = kNoSocket;
    std::uint64_t limitedCloses = 0;
    WaitList last;
    EpollSet set;
    std::array<EpollSet::Happened, EpollSet::kMaxEntries> happened;  // written by the wait
  };

  // The calling thread's waiter, claimed at its first wait; none beyond kWaitingThreads.
  Waiter* OwnWaiter(bool claim);
  Waiter* FindWaiter(bool claim);  // the search, when the last one used was another layer's
  void ForgetFound() {
    if (Waiter* w = OwnWaiter(false)) w->last.ForgetFound();
  }

  int WakeFd() const { return wake.Valid() ? wake.Get() : -1; }

  // The client's receives end within kStreamingWaitMs; false when that cannot be set.
  bool LimitReceive(Waiter& waiter, SocketHandle client);

  const std::uint64_t id = nextLayerId++;
  std::atomic<std::uint64_t> closes{0};
  std::atomic<bool> woken{false};
  // Readable from a Wake until the next start: two workers wait on it, and a wait that took it
  // away could leave the other asleep, whose poll finds it empty again once woken.
  UniqueFd wake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  std::array<Waiter, kWaitingThreads> waiters;
};

namespace {

// The last waiter this thread used, so that finding it costs no search; the layer's id, never
// reused, tells whether it belongs to the layer asking.
struct LastWaiter {
  std::uint64_t layerId = 0;
  void* waiter = nullptr;  // the layer's Native::Waiter
};
thread_local LastWaiter lastWaiter;

}  // namespace

inline SystemSocketLayer::Native::Waiter* SystemSocketLayer::Native::OwnWaiter(bool claim) {
  if (lastWaiter.layerId == id) return static_cast<Waiter*>(lastWaiter.waiter);
  return FindWaiter(claim);
}

SystemSocketLayer::Native::Waiter* SystemSocketLayer::Native::FindWaiter(bool claim) {
  const std::thread::id self = std::this_thread::get_id();
  const auto own = [&]() -> Waiter* {
    for (Waiter& w : waiters) {
      if (w.owner.load() == self) return &w;
    }
    for (Waiter& w : waiters) {
      std::thread::id none{};
      if (claim && w.owner.compare_exchange_strong(none, self)) return &w;
    }
    return nullptr;
  }();
  if (own != nullptr) lastWaiter = {id, own};
  return own;
}

bool SystemSocketLayer::Native::LimitReceive(Waiter& waiter, SocketHandle client) {
  if (waiter.limited == client && waiter.limitedCloses == waiter.closesSeen) return true;
  const timeval limit{0, kStreamingWaitMs * 1000};
  if (::setsockopt(Fd(client), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) return false;
  waiter.limited = client;
  waiter.limitedCloses = waiter.closesSeen;
  return true;
}

SystemSocketLayer::SystemSocketLayer() : native_(std::make_unique<Native>()) {}

SystemSocketLayer::~SystemSocketLayer() = default;

Result<void> SystemSocketLayer::Startup() {
  // POSIX sockets need no start-up; a Wake of the last run is forgotten.
  std::uint64_t woken = 0;
  [[maybe_unused]] const ssize_t read = ::read(native_->wake.Get(), &woken, sizeof woken);
  native_->woken = false;
  return {};
}

void SystemSocketLayer::Wake() {
  native_->woken = true;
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
  ++native_->closes;  // the number may come back as another socket: every wait set renews
  if (Native::Waiter* waiter = native_->OwnWaiter(false); waiter != nullptr) {
    if (waiter->streaming == s) waiter->streaming = kNoSocket;
  }
  if (s >= 0) ::close(Fd(s));
}

int SystemSocketLayer::PollReadable(SocketHandle s) {
  Native::Waiter* waiter = native_->OwnWaiter(false);
  if (waiter != nullptr && waiter->closesSeen == native_->closes.load()) {
    if (const std::optional<int> found = waiter->last.TakeFound(s)) return *found;
  }
  return PollOneReadable(s);
}

void SystemSocketLayer::WaitReady(std::span<const SocketHandle> readable,
                                  std::span<const SocketHandle> writable, int timeoutMs) {
  Native::Waiter* waiter = native_->OwnWaiter(true);
  if (waiter == nullptr) return PollWithoutSet(readable, writable, native_->WakeFd(), timeoutMs);
  if (const std::uint64_t closes = native_->closes.load(); waiter->closesSeen != closes) {
    waiter->set.Renew();
    waiter->closesSeen = closes;
    waiter->streaming = kNoSocket;  // its number may be another socket's now
  }
  WaitList& list = waiter->last;
  const int wakeFd = native_->WakeFd();
  const bool asLast = list.Asks(readable, writable, wakeFd);
  if (!asLast) list.Build(readable, writable, wakeFd);
  waiter->fullWaitMs = CoarseNowMs();
  // A failed wait (a signal) finds nothing: the worker's next pass looks again.
  const int count = waiter->set.Wait(list.Entries(), waiter->happened, timeoutMs, asLast);
  list.MarkFound(std::span(waiter->happened.data(), static_cast<std::size_t>(std::max(0, count))));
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

long SystemSocketLayer::Send(SocketHandle s, std::span<const char> bytes) {
  native_->ForgetFound();
  return ::send(Fd(s), bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

[[gnu::hot]] long SystemSocketLayer::SendNow(SocketHandle s, std::span<const char> bytes) {
  native_->ForgetFound();
  const long sent = direct::Send(Fd(s), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;  // no room now
  return sent;
}

[[gnu::hot]] long SystemSocketLayer::Receive(SocketHandle s, std::span<char> buffer) {
  Native::Waiter* waiter = native_->OwnWaiter(false);
  if (waiter == nullptr) return ::recv(Fd(s), buffer.data(), buffer.size(), 0);
  waiter->last.ForgetFound();
  const long count = direct::Recv(Fd(s), buffer.data(), buffer.size(), 0);
  waiter->streaming = count > 0 ? s : kNoSocket;
  return count;
}

[[gnu::hot]] long SystemSocketLayer::ReceiveStreaming(SocketHandle s, std::span<char> buffer) {
  Native::Waiter* waiter = native_->OwnWaiter(false);
  if (waiter == nullptr || waiter->streaming != s || native_->woken.load()) return kNotSoon;
  if (waiter->closesSeen != native_->closes.load()) return kNotSoon;
  if (CoarseNowMs() - waiter->fullWaitMs >= kStreamingWaitMs) return kNotSoon;
  if (!native_->LimitReceive(*waiter, s)) return kNotSoon;
  waiter->last.ForgetFound();
  const long count = direct::Recv(Fd(s), buffer.data(), buffer.size(), 0);
  // Quiet: the pass and its wait follow.
  if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return kNotSoon;
  waiter->streaming = count > 0 ? s : kNoSocket;
  return count;
}

std::string SystemSocketLayer::HostName() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) return {};
  return name.data();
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
