/*
 * Keeps a stop request in two forms: an atomic flag, which holds even without a descriptor, and an
 * eventfd, which wakes a poll. Request sets the flag before it writes, so a woken pause finds it
 * set.
 */
#include "platform/stop_signal.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <chrono>

namespace vask {

StopSignal::StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!fd_.Valid()) madeError_ = errno;
}

Result<void> StopSignal::Request() {
  requested_.store(true);
  if (!fd_.Valid()) return SystemFailure(madeError_, "no stop signal to wake a wait");
  const std::uint64_t one = 1;
  // Refused only when the counter is at its limit, and then it is readable already.
  if (::write(fd_.Get(), &one, sizeof one) < 0 && errno != EAGAIN) {
    return SystemFailure(errno, "the stop signal cannot wake a wait");
  }
  return {};
}

bool StopSignal::PauseMs(std::uint32_t ms) const {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (!Requested()) {
    // Rounded up, so that 0.4 ms left waits 1 ms instead of ending the pause early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return true;
    pollfd entry{fd_.Get(), POLLIN, 0};
    // An interrupted poll goes round again with only the time still left until end.
    if (::poll(&entry, 1, static_cast<int>(left)) < 0 && errno != EINTR) return !Requested();
  }
  return false;
}

}  // namespace vask
