#include "ui/single_instance.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/line_writer.h"

namespace vask::ui {
namespace {

Failure Reason(const std::filesystem::path& path, const char* what) {
  return SystemFailure(errno, path.string() + ": " + what);
}

// The folder must be ours alone: under /tmp anyone could have made it first.
Result<void> FolderIsOurs(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return Reason(folder, "cannot make the folder");
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return Reason(folder, "cannot read the folder");
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
    return Failure{folder.string() + ": not a folder of this user's"};
  }
  return {};
}

}  // namespace

std::filesystem::path InstanceLockFolder(const char* runtimeDir) {
  if (runtimeDir != nullptr && runtimeDir[0] == '/') return runtimeDir;
  return std::filesystem::path("/tmp") / ("vask-gateway-" + std::to_string(::getuid()));
}

std::filesystem::path InstanceLockPath(const std::filesystem::path& folder, std::string_view title,
                                       std::uint32_t bindAddress, int portOffset) {
  in_addr address{htonl(bindAddress)};
  char dotted[INET_ADDRSTRLEN] = "";
  ::inet_ntop(AF_INET, &address, dotted, sizeof dotted);
  return folder / ("vask-gateway-" + std::string(title) + "-" + dotted + "-" +
                   std::to_string(portOffset) + ".lock");
}

Result<InstanceLock> InstanceLock::Claim(const std::filesystem::path& path) {
  if (const Result<void> folder = FolderIsOurs(path.parent_path()); !folder) return folder.Why();
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.Valid()) return Reason(path, "cannot open the lock file");
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
    return InstanceLock(std::move(fd), InstanceClaim::Claimed);
  }
  if (errno == EWOULDBLOCK) return InstanceLock(std::move(fd), InstanceClaim::HeldElsewhere);
  return Reason(path, "cannot lock");
}

bool ClaimSingleInstance(const std::filesystem::path& path, InstanceLock& lock) {
  Result<InstanceLock> claimed = InstanceLock::Claim(path);
  if (!claimed) {
    StandardError().Write(std::string(kStandardErrorPrefix) +
                          "runs without the single-instance check: " + claimed.Error());
    return true;
  }
  if (claimed->State() == InstanceClaim::HeldElsewhere) return false;
  lock = std::move(*claimed);
  return true;
}

}  // namespace vask::ui
