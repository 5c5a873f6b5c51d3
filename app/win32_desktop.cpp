#include "app/start_mode.h"

namespace vask::app {

// The session's desktop is there whether or not a console started the program.
bool DesktopExists() {
  return true;
}

}  // namespace vask::app
