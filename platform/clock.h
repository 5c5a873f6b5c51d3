#pragma once
// The one source of time: the millisecond tick count, the local wall clock, the monotonic and
// the UTC time of the operator views, and pauses. Tests drive a fake clock instead of sleeping.
#include <chrono>
#include <cstdint>

namespace vask {

struct WallTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// To the nanosecond where the system has it.
using MonotonicTime = std::chrono::steady_clock::time_point;
using UtcTime = std::chrono::system_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint32_t TickMs() = 0;  // wraps around after 2^32 ms, like the original's
  virtual WallTime LocalTime() = 0;
  virtual MonotonicTime Now() = 0;  // for durations finer than the tick
  virtual UtcTime UtcNow() = 0;     // for time stamps
  virtual void PauseMs(std::uint32_t ms) = 0;
};

class SystemClock final : public Clock {
 public:
  std::uint32_t TickMs() override;
  WallTime LocalTime() override;
  MonotonicTime Now() override { return std::chrono::steady_clock::now(); }
  UtcTime UtcNow() override { return std::chrono::system_clock::now(); }
  void PauseMs(std::uint32_t ms) override;
};

}  // namespace vask
