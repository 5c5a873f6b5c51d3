#pragma once
// Owns one handle of the platform's own kind, kept as a NativeHandle (a descriptor on POSIX, a
// HANDLE on Windows), and closes it once with the platform's call.
#include "platform/native_handle.h"
#include "platform/unique_handle.h"

namespace vask {

struct NativeHandleTraits {
  using Value = NativeHandle;
  static constexpr NativeHandle kNone = kNoHandle;
  static bool Valid(NativeHandle handle) { return handle != kNoHandle; }
  static void Close(NativeHandle handle);  // close(2) on POSIX, CloseHandle on Windows
};

using OwnedHandle = UniqueHandle<NativeHandleTraits>;

}  // namespace vask
