#include "app/process_application.h"

#include <cstdlib>

namespace vask::app {

void ProcessApplication::Exit(int code) {
  // Only the first caller speaks; a second thread arriving here ends the process as well.
  if (!exiting_.exchange(true) && lastWords_) lastWords_();
  // No stdio flush: standard output and standard error are written by their line writers,
  // and a flush could block on a full pipe.
  std::_Exit(code);
}

}  // namespace vask::app
