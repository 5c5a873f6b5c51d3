#pragma once
// The test's end of a loopback connection: a Winsock socket, which closesocket ends. CMake puts
// this folder or posix/ on the include path.
#include "tests/support/test_platform.h"

namespace vask::test {

using LoopbackSocket = TestSocket;

}  // namespace vask::test
