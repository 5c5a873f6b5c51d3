// A build without Qt: the program is the headless one alone.
#include "app/start_mode.h"

namespace vask::app {

bool WindowBuilt() {
  return false;
}

bool DisplayAnswers(std::string& /*why*/) {
  return false;
}

int RunWithWindow(int& /*argc*/, char** /*argv*/, const Options& /*options*/) {
  return 2;  // never called: WantsWindow answers false
}

}  // namespace vask::app
