// A program without a window of its own: every start runs headless. The Windows program until
// its Win32 window takes this file's place (window_mode_win32.cpp).
#include "app/start_mode.h"

namespace vask::app {

bool WindowBuilt() {
  return false;
}

Result<void> DisplayAnswers() {
  return Failure{"this program has no window"};
}

std::optional<int> RunWithWindow(int& /*argc*/, char** /*argv*/, const Options& /*options*/) {
  return std::nullopt;
}

}  // namespace vask::app
