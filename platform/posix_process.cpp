/*
 * Gives the process id as a plain long instead of pid_t.
 */
#include <unistd.h>

#include "platform/process.h"

namespace vask {

long ThisProcessId() {
  return static_cast<long>(::getpid());
}

}  // namespace vask
