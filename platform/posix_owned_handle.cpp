/*
 * Narrows the handle back to the int descriptor close takes.
 */
#include <unistd.h>

#include "platform/owned_handle.h"

namespace vask {

void NativeHandleTraits::Close(NativeHandle handle) {
  ::close(static_cast<int>(handle));
}

}  // namespace vask
