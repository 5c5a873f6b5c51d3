/*
 * Lets one thread cut short another's pause: a flag records the request and an eventfd wakes the
 * poll. PauseMs decides by the flag alone and uses the descriptor only to wake early, so without
 * one it notices a request when its time is up.
 */
#include "platform/stop_signal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace vask {

StopSignal::StopSignal() {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd >= 0) {
    handle_.Reset(fd);
  } else {
    madeError_ = errno;
  }
}

Result<void> StopSignal::Request() {
  // Set before the write, so that a pause woken by it finds the flag.
  requested_.store(true);
  if (!handle_.Valid()) return SystemFailure(madeError_, "no stop signal to wake a wait");
  const std::uint64_t one = 1;
  // Refused only when the counter is at its limit, and then it is readable already.
  if (::write(static_cast<int>(handle_.Get()), &one, sizeof one) < 0 && errno != EAGAIN) {
    return SystemFailure(errno, "the stop signal cannot wake a wait");
  }
  return {};
}

bool StopSignal::PauseMs(std::uint32_t ms) const {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (!Requested()) {
    // Rounded up: 0.4 ms left polls for 1 ms, where 0 would spin.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return true;
    pollfd entry{static_cast<int>(handle_.Get()), POLLIN, 0};  // a missing handle is passed over
    if (::poll(&entry, 1, static_cast<int>(left)) < 0 && errno != EINTR) return !Requested();
  }
  return false;
}

}  // namespace vask
