#include "app/process_application.h"

#include <cstdio>
#include <cstdlib>

namespace vask::app {

void ProcessApplication::Exit(int code) {
  // Only the first caller speaks; a second thread arriving here ends the process as well.
  if (!exiting_.exchange(true) && lastWords_) lastWords_();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace vask::app
