/*
 * Gives the calling process's id, cast from DWORD to long.
 */
#include <windows.h>

#include "platform/process.h"

namespace vask {

long ThisProcessId() {
  return static_cast<long>(::GetCurrentProcessId());
}

}  // namespace vask
