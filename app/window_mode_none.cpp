// A build without Qt: the program is the headless one alone.
#include "app/start_mode.h"

namespace vask::app {

bool WindowBuilt() {
  return false;
}

Result<void> DisplayAnswers() {
  return Failure{"this build has no window"};  // never asked: WantsWindow answers false
}

int RunWithWindow(int& /*argc*/, char** /*argv*/, const Options& /*options*/) {
  return 2;  // never called: WantsWindow answers false
}

}  // namespace vask::app
