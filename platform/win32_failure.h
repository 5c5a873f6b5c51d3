#pragma once
// Windows' error codes (GetLastError, WSAGetLastError) as failures: the one place they become
// text, as ErrorText is for errno.
#include <string>
#include <string_view>

#include "platform/result.h"

namespace vask {

// The system's text for a Windows error code without its full stop and line end, e.g. "The
// system cannot find the file specified", as errno's texts read.
std::string Win32ErrorText(unsigned long error);

// A failed Windows call: the code's text, after what when given; the code kept beside it.
Failure Win32Failure(unsigned long error, std::string_view what = {});

// The same for the calling thread's last error.
Failure LastWin32Failure(std::string_view what = {});

}  // namespace vask
