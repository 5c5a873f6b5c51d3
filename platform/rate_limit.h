#pragma once
// Reports that can come in a storm (a flood of refused connections), held to one line per cause
// and interval: the first at once, then, once the interval is over, the latest one held back
// with how many there were. Not thread-safe: the caller holds its own lock.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace vask {

class RateLimit {
 public:
  RateLimit(Clock& clock, std::uint32_t intervalMs) : clock_(clock), intervalMs_(intervalMs) {}

  // The line to write now for a report of cause, or none when it is held back.
  std::optional<std::string> Offer(std::string_view cause, std::string line);
  // The lines due now: one for each cause whose interval is over with lines held back.
  std::vector<std::string> Due();
  // Whether some line is held back, due now or later.
  bool Holds() const;

 private:
  struct Cause {
    std::uint32_t sinceMs = 0;  // the tick of the cause's last line written
    std::uint64_t held = 0;     // lines held back since then
    std::string latest;         // the last of them
  };
  std::string Counted(const std::string& line, std::uint64_t count) const;
  bool Over(const Cause& cause) const { return clock_.TickMs() - cause.sinceMs >= intervalMs_; }

  Clock& clock_;
  const std::uint32_t intervalMs_;
  std::map<std::string, Cause, std::less<>> causes_;  // a few: one per place that reports
};

}  // namespace vask
