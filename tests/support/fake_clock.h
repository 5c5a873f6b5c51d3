#pragma once
// A clock for tests: time moves only when told to.
#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/clock.h"

namespace vask {

// Time moves only when told to; a pause moves it by the pause's length at once. The tick, the
// monotonic and the UTC time move together.
class FakeClock final : public Clock {
 public:
  // The UTC time at the start: 2026-12-18T15:40:01.123456Z.
  static constexpr std::chrono::microseconds kStartUtc{1'797'608'401'123'456};

  std::uint32_t TickMs() override;
  WallTime LocalTime() override;
  MonotonicTime Now() override { return MonotonicTime(Elapsed()); }
  UtcTime UtcNow() override;
  void PauseMs(std::uint32_t ms) override;

  void Advance(std::uint32_t ms) { Advance(std::chrono::milliseconds(ms)); }
  void Advance(std::chrono::nanoseconds by) {
    elapsedNs_.fetch_add(by.count(), std::memory_order_relaxed);
  }
  void SetTick(std::uint32_t tick);
  void SetLocalTime(WallTime t);
  std::uint32_t PausedMs() const { return paused_.load(std::memory_order_relaxed); }

 private:
  std::chrono::nanoseconds Elapsed() const {
    return std::chrono::nanoseconds(elapsedNs_.load(std::memory_order_relaxed));
  }
  std::uint32_t ElapsedMs() const;

  std::atomic<std::int64_t> elapsedNs_{0};
  std::atomic<std::uint32_t> tickAtStart_{0};  // the tick is elapsed ms from here, wrapping
  std::atomic<std::uint32_t> paused_{0};       // total of every pause asked for
  std::atomic<int> secondsOfDay_{12 * 3600};
};

}  // namespace vask
