/*
 * Looks up line speeds by binary search, which needs the table sorted.
 */
#include "bus/tty/tty_speed.h"

#include <algorithm>

namespace vask::tty {

static_assert(std::is_sorted(kLineSpeeds.begin(), kLineSpeeds.end()));

std::optional<std::size_t> LineSpeedIndex(std::uint32_t baud) {
  const auto* it = std::lower_bound(kLineSpeeds.begin(), kLineSpeeds.end(), baud);
  // 9601 lands on 19200, the first speed not below it, and gives none.
  if (it == kLineSpeeds.end() || *it != baud) return std::nullopt;
  return static_cast<std::size_t>(it - kLineSpeeds.begin());
}

}  // namespace vask::tty
