/*
 * Reads the wall clock in local time, to whole seconds.
 */
#include <windows.h>

#include "platform/clock.h"

namespace vask {

WallTime SystemClock::LocalTime() {
  SYSTEMTIME local{};
  ::GetLocalTime(&local);
  return {local.wHour, local.wMinute, local.wSecond};
}

}  // namespace vask
