/*
 * Lets one process hold a lock through an exclusive flock on a file, and lets another read who
 * holds it. Claim checks the folder, opens the file and tries the lock without waiting; the holder
 * then writes a line about itself with Describe, which ReadOwner reads without taking the lock.
 * The lock goes with the open descriptor, so it ends with the process, even after a crash, and a
 * file left behind does not block the next claim.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/unique_fd.h"
#include "ui/single_instance.h"

namespace vask::ui {
namespace {

Failure Reason(const std::filesystem::path& path, const char* what) {
  return SystemFailure(errno, path.string() + ": " + what);
}

// The folder must be ours alone: under /tmp anyone could have made it first.
Result<void> FolderIsOurs(const std::filesystem::path& folder) {
  // EEXIST passes, as a folder from an earlier run is normal; the checks below decide about it.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return Reason(folder, "cannot make the folder");
  }
  struct stat info {};
  // lstat does not follow a link, so a link to a folder is refused as no folder.
  if (::lstat(folder.c_str(), &info) != 0) return Reason(folder, "cannot read the folder");
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
    return Failure{folder.string() + ": not a folder of this user's"};
  }
  return {};
}

}  // namespace

std::filesystem::path InstanceLockFolder(const char* runtimeDir) {
  // A null, empty or relative name falls back to /tmp; user 1000 gets /tmp/vask-gateway-1000.
  if (runtimeDir != nullptr && runtimeDir[0] == '/') return runtimeDir;
  return std::filesystem::path("/tmp") / ("vask-gateway-" + std::to_string(::getuid()));
}

Result<InstanceLock> InstanceLock::Claim(const std::filesystem::path& path) {
  if (const Result<void> folder = FolderIsOurs(path.parent_path()); !folder) return folder.Why();
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.Valid()) return Reason(path, "cannot open the lock file");
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
    return InstanceLock(OwnedHandle(fd.Release()), path, InstanceClaim::Claimed);
  }
  if (errno == EWOULDBLOCK) {
    return InstanceLock(OwnedHandle(fd.Release()), path, InstanceClaim::HeldElsewhere);
  }
  return Reason(path, "cannot lock");
}

std::optional<InstanceOwner> InstanceLock::ReadOwner(const std::filesystem::path& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.Valid()) return std::nullopt;
  std::array<char, 256> text{};
  const ssize_t got = ::pread(fd.Get(), text.data(), text.size(), 0);
  // A file still empty, before its holder has described itself, names no owner.
  if (got <= 0) return std::nullopt;
  return ParseInstanceOwner(std::string_view(text.data(), static_cast<std::size_t>(got)));
}

Result<void> InstanceLock::Describe(const InstanceOwner& owner) {
  if (!lock_.Valid()) return Failure{"holds no lock"};
  const std::string line = InstanceOwnerLine(owner) + "\n";
  const int fd = static_cast<int>(lock_.Get());
  // Emptied first, or a shorter line would leave the tail of a longer one behind it.
  if (::ftruncate(fd, 0) != 0) return SystemFailure(errno, "cannot empty the lock file");
  if (::pwrite(fd, line.data(), line.size(), 0) != static_cast<ssize_t>(line.size())) {
    return SystemFailure(errno, "cannot write the lock file");
  }
  return {};
}

}  // namespace vask::ui
