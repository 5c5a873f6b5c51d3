#pragma once
// The descriptors one thread waits on again and again, kept registered with the kernel: a wait
// then costs no adding and removing of each descriptor, which poll() does on every call.
#include <sys/epoll.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/unique_fd.h"

namespace vask {

class EpollSet {
 public:
  static constexpr std::size_t kMaxEntries = 33;

  struct Entry {
    int fd = -1;
    std::uint32_t events = 0;  // EPOLLIN, EPOLLOUT
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  // What a wait found: EPOLLERR for a descriptor that is not open, as poll() says POLLNVAL.
  struct Happened {
    int fd = -1;
    std::uint32_t events = 0;
  };

  EpollSet();

  // Waits at most timeoutMs for any of wanted (at most kMaxEntries, each fd once) and writes
  // what happened into happened, which has room for one per wanted; their count, or -1 with
  // errno when the wait failed (EINTR among others). Without a set of its own (descriptors used
  // up) it polls. asLast tells that wanted is what the last wait was given: a set that took it
  // whole then skips comparing it with what it holds.
  int Wait(std::span<const Entry> wanted, std::span<Happened> happened, int timeoutMs,
           bool asLast = false);
  // A descriptor number it holds may since have been closed and come back as another file,
  // which the kernel's set would not watch: it starts again empty.
  void Renew();
  // The same wait with poll(), for a thread without a set.
  static int PollOnce(std::span<const Entry> wanted, std::span<Happened> happened, int timeoutMs);

 private:
  // Whether the kernel's set is wanted, in its order.
  bool HoldsExactly(std::span<const Entry> wanted) const;
  // Brings the kernel's set to wanted.
  bool Register(std::span<const Entry> wanted, std::span<Happened> notOpen,
                std::size_t& notOpenCount);

  // What each wait reads first, ahead of the entries: one cache line serves a wait as last.
  UniqueFd epoll_;
  std::size_t registeredCount_ = 0;
  bool holdsLast_ = false;  // the kernel's set is what the last wait was given
  std::array<Entry, kMaxEntries> registered_{};
};

}  // namespace vask
