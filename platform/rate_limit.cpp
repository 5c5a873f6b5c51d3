/*
 * Thins repeated reports by cause. Offer passes a cause's first line and holds back those inside
 * the interval, keeping the newest and a count; Due releases them later, so a storm that stops
 * still gets its last line out. Each line let through restarts its cause's interval.
 */
#include "platform/rate_limit.h"

#include <utility>

namespace vask {

std::optional<std::string> RateLimit::Offer(std::string_view cause, std::string line) {
  auto found = causes_.find(cause);
  if (found == causes_.end()) {
    causes_.emplace(std::string(cause), Cause{clock_.TickMs(), 0, {}});
    return line;
  }
  Cause& c = found->second;
  if (!Over(c)) {
    ++c.held;
    c.latest = std::move(line);
    return std::nullopt;
  }
  // The offered line counts itself: with 3 held it says 4, where Due would say 3.
  std::string written = c.held == 0 ? std::move(line) : Counted(line, c.held + 1);
  c = Cause{clock_.TickMs(), 0, {}};
  return written;
}

std::vector<std::string> RateLimit::Due() {
  std::vector<std::string> lines;
  for (auto& [name, c] : causes_) {
    if (c.held == 0 || !Over(c)) continue;
    lines.push_back(Counted(c.latest, c.held));
    c = Cause{clock_.TickMs(), 0, {}};
  }
  return lines;
}

bool RateLimit::Holds() const {
  for (const auto& [name, c] : causes_) {
    if (c.held != 0) return true;
  }
  return false;
}

std::string RateLimit::Counted(const std::string& line, std::uint64_t count) const {
  return line + " (" + std::to_string(count) + " like it in the last " +
         std::to_string(intervalMs_ / 1000) + " s)";
}

}  // namespace vask
