#include "app/process_application.h"

#include <cstdio>
#include <cstdlib>

namespace vask::app {

void ProcessApplication::Exit(int code) {
  // Only the first caller speaks; a second thread arriving here ends the process as well.
  if (!exiting_.exchange(true) && lastWords_) lastWords_();
  // Not stdout: the log writes to its descriptor itself, and a flush could block on a full pipe.
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace vask::app
