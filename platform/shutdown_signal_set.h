#pragma once
// The POSIX shutdown signals as a set, for the window system's loop that ends on them.
#include <csignal>

namespace vask {

sigset_t ShutdownSignalSet();  // SIGINT, SIGTERM and SIGHUP

}  // namespace vask
