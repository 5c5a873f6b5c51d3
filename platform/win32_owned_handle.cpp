/*
 * Closes a native handle by casting it back to HANDLE.
 */
#include <windows.h>

#include "platform/owned_handle.h"

namespace vask {

void NativeHandleTraits::Close(NativeHandle handle) {
  ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace vask
