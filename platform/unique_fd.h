#pragma once
// Owns one file descriptor and closes it once.
#include <unistd.h>

#include "platform/unique_handle.h"

namespace vask {

struct FdTraits {
  using Value = int;
  static constexpr int kNone = -1;
  static bool Valid(int fd) { return fd >= 0; }
  static void Close(int fd) { ::close(fd); }
};

using UniqueFd = UniqueHandle<FdTraits>;

}  // namespace vask
