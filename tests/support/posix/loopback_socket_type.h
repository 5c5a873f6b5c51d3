#pragma once
// The test's end of a loopback connection: a descriptor, closed as files are. CMake puts this
// folder or win32/ on the include path.
#include "platform/unique_fd.h"

namespace vask::test {

using LoopbackSocket = UniqueFd;

}  // namespace vask::test
