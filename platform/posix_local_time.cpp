/*
 * Reads the clock once, so hour, minute and second belong together.
 */
#include <ctime>

#include "platform/clock.h"

namespace vask {

WallTime SystemClock::LocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec};
}

}  // namespace vask
