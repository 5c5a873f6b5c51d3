#pragma once
// The running process as others name it.

namespace vask {

long ThisProcessId();  // the pid on POSIX, the process id on Windows

}  // namespace vask
