#pragma once
// The one source of time: the millisecond tick count, the local wall clock and pauses. Tests
// drive a fake clock instead of sleeping.
#include <cstdint>

namespace vask {

struct WallTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint32_t TickMs() = 0;  // wraps around after 2^32 ms, like the original's
  virtual WallTime LocalTime() = 0;
  virtual void PauseMs(std::uint32_t ms) = 0;
};

class SystemClock final : public Clock {
 public:
  std::uint32_t TickMs() override;
  WallTime LocalTime() override;
  void PauseMs(std::uint32_t ms) override;
};

}  // namespace vask
