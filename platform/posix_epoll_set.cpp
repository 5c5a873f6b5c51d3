#include "platform/posix_epoll_set.h"

#include "platform/posix_direct_calls.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace vask {
namespace {

bool Holds(std::span<const EpollSet::Entry> entries, int fd) {
  return std::any_of(entries.begin(), entries.end(),
                     [fd](const EpollSet::Entry& e) { return e.fd == fd; });
}

// One epoll_wait for at most happened.size() (no more than Room) events, each written into
// happened.
template <std::size_t Room>
int WaitInto(int epoll, std::span<EpollSet::Happened> happened, int timeoutMs) {
  std::array<epoll_event, Room> events;  // the wait writes what it returns
  const int n =
      direct::EpollWait(epoll, events.data(), static_cast<int>(happened.size()), timeoutMs);
  for (int i = 0; i < n; ++i) {
    const epoll_event& e = events[static_cast<std::size_t>(i)];
    happened[static_cast<std::size_t>(i)] = {e.data.fd, e.events};
  }
  return n;
}

}  // namespace

int EpollSet::PollOnce(std::span<const Entry> wanted, std::span<Happened> happened, int timeoutMs) {
  std::array<pollfd, kMaxEntries> fds;  // the first wanted.size() are written before the poll
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const std::uint32_t e = wanted[i].events;
    fds[i] = pollfd{
        wanted[i].fd,
        static_cast<short>(((e & EPOLLIN) != 0 ? POLLIN : 0) | ((e & EPOLLOUT) != 0 ? POLLOUT : 0)),
        0};
  }
  if (const int r = ::poll(fds.data(), wanted.size(), timeoutMs); r <= 0) return r;
  std::size_t count = 0;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const short r = fds[i].revents;
    if (r == 0) continue;
    const bool failed = (r & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    happened[count++] = {fds[i].fd, failed ? std::uint32_t{EPOLLERR} : wanted[i].events};
  }
  return static_cast<int>(count);
}

EpollSet::EpollSet() : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {}

void EpollSet::Renew() {
  if (registeredCount_ == 0) return;
  epoll_.Reset();  // first, so that the count of open descriptors stays
  epoll_.Reset(::epoll_create1(EPOLL_CLOEXEC));
  registeredCount_ = 0;
  holdsLast_ = false;
}

bool EpollSet::HoldsExactly(std::span<const Entry> wanted) const {
  return std::equal(wanted.begin(), wanted.end(), registered_.begin(),
                    registered_.begin() + static_cast<std::ptrdiff_t>(registeredCount_));
}

[[gnu::hot]] int EpollSet::Wait(std::span<const Entry> wanted, std::span<Happened> happened,
                                int timeoutMs, bool asLast) {
  if (!epoll_.Valid() || wanted.empty()) {
    holdsLast_ = false;
    return PollOnce(wanted, happened, timeoutMs);
  }
  // The worker waits on the same sockets pass after pass.
  if (!(asLast && holdsLast_) && !HoldsExactly(wanted)) {
    std::size_t notOpen = 0;
    // A descriptor that is not open is ready at once: the call that follows finds out.
    if (!Register(wanted, happened, notOpen)) {
      holdsLast_ = false;
      return static_cast<int>(notOpen);
    }
  }
  holdsLast_ = true;
  // A device's wait on itself and the stop signal keeps its frame small: the stack lines a
  // wait touches are fewer.
  const auto room = wanted.size();
  return room <= 2 ? WaitInto<2>(epoll_.Get(), happened.first(room), timeoutMs)
                   : WaitInto<kMaxEntries>(epoll_.Get(), happened.first(room), timeoutMs);
}

bool EpollSet::Register(std::span<const Entry> wanted, std::span<Happened> notOpen,
                        std::size_t& notOpenCount) {
  const std::span<const Entry> held(registered_.data(), registeredCount_);
  for (const Entry& had : held) {
    if (!Holds(wanted, had.fd)) ::epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, had.fd, nullptr);
  }
  std::size_t kept = 0;
  std::array<Entry, kMaxEntries> now{};
  for (const Entry& w : wanted) {
    const auto had =
        std::find_if(held.begin(), held.end(), [&w](const Entry& e) { return e.fd == w.fd; });
    const bool known = had != held.end();
    if (!known || had->events != w.events) {
      epoll_event e{w.events, {.fd = w.fd}};
      if (::epoll_ctl(epoll_.Get(), known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, w.fd, &e) != 0) {
        notOpen[notOpenCount++] = {w.fd, EPOLLERR};
        continue;
      }
    }
    now[kept++] = w;
  }
  std::copy_n(now.begin(), kept, registered_.begin());
  registeredCount_ = kept;
  return notOpenCount == 0;
}

}  // namespace vask
