#pragma once
// Opening a serial device for this program alone: the UUCP lock file, the open itself (never
// waiting for a carrier), TIOCEXCL against later opens, and an advisory flock for programs that
// only look at that. A failure says why in the words an operator acts on.
#include <filesystem>
#include <string>

#include "bus/tty/uucp_lock.h"
#include "platform/unique_fd.h"

namespace vask::tty {

struct ExclusiveDevice {
  UniqueFd fd;        // invalid on failure
  UucpLock lock;      // not held when the lock folder cannot take a lock file
  std::string why;    // on failure: "no such device", "held by process 4711 (...)", ...
  int lockError = 0;  // errno when no lock file could be made; the device is used without one
};

ExclusiveDevice OpenExclusive(const std::string& path, const std::filesystem::path& lockDir);

// Gives up exclusive use and the lock; the caller then closes the descriptor.
void ReleaseExclusive(int fd);

}  // namespace vask::tty
