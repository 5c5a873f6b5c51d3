/*
 * Claims a tty step by step, where the first step that fails puts its reason in why and ends the
 * attempt. The lock file is taken before the open, so a device that another process has locked is
 * not even opened. The checks on the descriptor follow, and only one that passes them all is moved
 * into the result. A lock file that could not be made is no failure: its errno travels in
 * lockError and the open goes on.
 */
#include "bus/tty/device_open.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/result.h"

namespace vask::tty {
namespace {

// The group that may use the device, by name when it has one ("dialout" on Debian).
std::string GroupOf(const std::string& path) {
  struct stat status {};
  // The path may be gone by now, and the advice still needs a group to name.
  if (::stat(path.c_str(), &status) != 0) return "dialout";
  if (const group* entry = ::getgrgid(status.st_gid); entry != nullptr) return entry->gr_name;
  return std::to_string(status.st_gid);
}

std::string OpenFailure(const std::string& path, int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return "no such device";
    case EACCES:
    case EPERM: {
      const std::string group = GroupOf(path);
      return "permission denied; add the user to the group " + group + " (sudo usermod -aG " +
             group + " USER, then log in again)";
    }
    case EBUSY:
      return "in exclusive use by another program";
    default:
      return ErrorText(error);
  }
}

std::string HeldBy(pid_t holder, const std::filesystem::path& lockDir, const std::string& path) {
  const std::string file = " (lock file " + UucpLock::FileFor(lockDir, path).string() + ")";
  if (holder == kUnknownHolder) return "held by another program" + file;
  // Our own pid turns up when one device is asked for twice in this process.
  const std::string who = holder == ::getpid() ? " (this gateway)" : "";
  return "held by process " + std::to_string(holder) + who + file;
}

}  // namespace

ExclusiveDevice OpenExclusive(const std::string& path, const std::filesystem::path& lockDir) {
  ExclusiveDevice device;
  UucpLock::Outcome locked = UucpLock::Take(lockDir, path);
  if (locked.holder != 0) {
    device.why = HeldBy(locked.holder, lockDir, path);
    return device;
  }
  device.lock = std::move(locked.lock);
  device.lockError = locked.error;
  // O_NONBLOCK: a serial open may otherwise wait for carrier detect for ever.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.Valid()) {
    device.why = OpenFailure(path, errno);
  } else if (!::isatty(fd.Get())) {
    device.why = "not a terminal device";
  } else if (int exclusive = 0; ::ioctl(fd.Get(), TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
    // Asked before TIOCEXCL below sets the same flag; a query that fails counts as not exclusive.
    device.why = "in exclusive use by another program";  // root's open passes TIOCEXCL
  } else if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    device.why = "locked by another program (flock)";
  } else if (::ioctl(fd.Get(), TIOCEXCL) != 0) {
    device.why = "exclusive use refused: " + ErrorText(errno);
  } else {
    device.fd = std::move(fd);
    return device;
  }
  // The result goes back to the caller with why set, and must not keep the lock file with it.
  device.lock.Release();
  return device;
}

// A negative fd is passed over, so ProbeSerialDevice can call this after a failed open too.
void ReleaseExclusive(int fd) {
  if (fd >= 0) ::ioctl(fd, TIOCNXCL);
}

}  // namespace vask::tty
