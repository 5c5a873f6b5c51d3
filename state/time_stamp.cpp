/*
 * Formats the clock's local time with zero padding: 9:05:07 becomes "[09:05:07] ", trailing space
 * included.
 */
#include "state/time_stamp.h"

#include <array>
#include <cstdio>

namespace vask {

std::string TimeStampPrefix(Clock& clock) {
  const WallTime t = clock.LocalTime();
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "[%02d:%02d:%02d] ", t.hour, t.minute, t.second);
  return text.data();
}

}  // namespace vask
