#include "bus/tty/tty_speed.h"

#include <algorithm>

namespace vask::tty {

std::optional<std::size_t> LineSpeedIndex(std::uint32_t baud) {
  const auto* it = std::find(kLineSpeeds.begin(), kLineSpeeds.end(), baud);
  if (it == kLineSpeeds.end()) return std::nullopt;
  return static_cast<std::size_t>(it - kLineSpeeds.begin());
}

}  // namespace vask::tty
