/*
 * Derives the tick and the UTC time from one elapsed-time counter, while the local time is stored
 * apart and stays put when time advances.
 */
#include "tests/support/fake_clock.h"

namespace vask {

std::uint32_t FakeClock::ElapsedMs() const {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Elapsed()).count());
}

std::uint32_t FakeClock::TickMs() {
  return tickAtStart_.load(std::memory_order_relaxed) + ElapsedMs();
}

void FakeClock::SetTick(std::uint32_t tick) {
  // Unsigned wrap makes this work for small ticks: at 5 ms elapsed, tick 2 stores 0xFFFFFFFD, and
  // adding 5 gives 2 again.
  tickAtStart_.store(tick - ElapsedMs(), std::memory_order_relaxed);
}

UtcTime FakeClock::UtcNow() {
  return UtcTime(std::chrono::duration_cast<UtcTime::duration>(kStartUtc + Elapsed()));
}

WallTime FakeClock::LocalTime() {
  const int s = secondsOfDay_.load(std::memory_order_relaxed);
  return {s / 3600, s / 60 % 60, s % 60};
}

void FakeClock::PauseMs(std::uint32_t ms) {
  paused_.fetch_add(ms, std::memory_order_relaxed);
  Advance(ms);
}

void FakeClock::SetLocalTime(WallTime t) {
  secondsOfDay_.store(t.hour * 3600 + t.minute * 60 + t.second, std::memory_order_relaxed);
}

}  // namespace vask
