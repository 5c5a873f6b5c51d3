#include "ui/single_instance.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/line_writer.h"

namespace vask::ui {
namespace {

std::string Reason(const std::filesystem::path& path, const char* what) {
  return path.string() + ": " + what + ": " + std::strerror(errno);
}

// The folder must be ours alone: under /tmp anyone could have made it first.
bool FolderIsOurs(const std::filesystem::path& folder, std::string& error) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = Reason(folder, "cannot make the folder");
    return false;
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    error = Reason(folder, "cannot read the folder");
    return false;
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
    error = folder.string() + ": not a folder of this user's";
    return false;
  }
  return true;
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

InstanceLock InstanceLock::Claim(const std::filesystem::path& path) {
  InstanceLock lock;
  if (!FolderIsOurs(path.parent_path(), lock.error_)) return lock;
  lock.fd_ = UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.fd_.Valid()) {
    lock.error_ = Reason(path, "cannot open the lock file");
    return lock;
  }
  if (::flock(lock.fd_.Get(), LOCK_EX | LOCK_NB) == 0) {
    lock.result_ = InstanceClaim::Claimed;
  } else if (errno == EWOULDBLOCK) {
    lock.result_ = InstanceClaim::HeldElsewhere;
  } else {
    lock.error_ = Reason(path, "cannot lock");
  }
  return lock;
}

bool ClaimSingleInstance(const std::filesystem::path& path, InstanceLock& lock) {
  lock = InstanceLock::Claim(path);
  if (lock.Result() == InstanceClaim::HeldElsewhere) return false;
  if (lock.Result() == InstanceClaim::Unavailable) {
    StandardError().Write(std::string(kStandardErrorPrefix) +
                          "runs without the single-instance check: " + lock.Error());
  }
  return true;
}

}  // namespace vask::ui
