#pragma once
// A clock for tests: time moves only when told to.
#include <atomic>
#include <cstdint>

#include "platform/clock.h"

namespace vask {

// Time moves only when told to; a pause moves it by the pause's length at once.
class FakeClock final : public Clock {
 public:
  std::uint32_t TickMs() override { return tick_.load(std::memory_order_relaxed); }
  WallTime LocalTime() override;
  void PauseMs(std::uint32_t ms) override;

  void Advance(std::uint32_t ms) { tick_.fetch_add(ms, std::memory_order_relaxed); }
  void SetTick(std::uint32_t tick) { tick_.store(tick, std::memory_order_relaxed); }
  void SetLocalTime(WallTime t);
  std::uint32_t PausedMs() const { return paused_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint32_t> tick_{0};
  std::atomic<std::uint32_t> paused_{0};  // total of every pause asked for
  std::atomic<int> secondsOfDay_{12 * 3600};
};

}  // namespace vask
