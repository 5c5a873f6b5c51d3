// Windows' error codes as failures: the system's own text, read as errno's texts read, with the
// code kept for the callers that act on it.
#include "platform/win32_failure.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace vask {
namespace {

TEST(Win32Failure, TheSystemsTextWithoutItsFullStopAndTheCodeKept) {
  const std::string text = Win32ErrorText(ERROR_FILE_NOT_FOUND);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), '.');
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
  const Failure failure = Win32Failure(ERROR_FILE_NOT_FOUND, "cannot read");
  EXPECT_EQ(failure.message, "cannot read: " + text);
  EXPECT_EQ(failure.code, ERROR_FILE_NOT_FOUND);
  ::SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(LastWin32Failure().code, ERROR_ACCESS_DENIED);
  EXPECT_EQ(Win32ErrorText(0xDEADu), "Windows error 57005");  // no text for it
}

}  // namespace
}  // namespace vask
