#pragma once
// What a wait watches beside a device: a file descriptor on POSIX, a HANDLE on Windows. Wide
// enough for either; only each platform's own files turn it back into the system's type.
#include <cstdint>

namespace vask {

using NativeHandle = std::intptr_t;
inline constexpr NativeHandle kNoHandle = -1;

}  // namespace vask
