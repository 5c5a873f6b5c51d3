/*
 * Decides whether a display exists by looking for a non-empty DISPLAY or WAYLAND_DISPLAY in the
 * environment.
 */
#include <cstdlib>

#include "app/start_mode.h"

namespace vask::app {
namespace {

bool Named(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

bool DesktopExists() {
  return Named("DISPLAY") || Named("WAYLAND_DISPLAY");
}

}  // namespace vask::app
