/*
 * Takes ticks from the steady clock, so setting the system time cannot make them jump.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace vask {

[[gnu::hot]] std::uint32_t SystemClock::TickMs() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  // The cast keeps the count modulo 2^32.
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SystemClock::PauseMs(std::uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace vask
