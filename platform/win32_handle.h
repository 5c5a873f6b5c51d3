#pragma once
// Owns one Windows handle (a file, a device, an event) and closes it once.
#include <windows.h>

#include "platform/unique_handle.h"

namespace vask {

struct Win32HandleTraits {
  using Value = HANDLE;
  static constexpr HANDLE kNone = nullptr;
  // CreateFile fails with INVALID_HANDLE_VALUE, CreateEvent with null: neither is a handle.
  static bool Valid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE handle) { ::CloseHandle(handle); }
};

using Win32Handle = UniqueHandle<Win32HandleTraits>;

}  // namespace vask
