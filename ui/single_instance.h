#pragma once
// One gateway per title, listen address and port offset: the first process takes a lock file
// named after them and holds it until it ends; a second finds it held.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/unique_fd.h"

namespace vask::ui {

// $XDG_RUNTIME_DIR when it is an absolute path, else a folder of this user's under /tmp.
// runtimeDir may be null.
std::filesystem::path InstanceLockFolder(const char* runtimeDir);
// <folder>/vask-gateway-<title>-<dotted address>-<offset>.lock
std::filesystem::path InstanceLockPath(const std::filesystem::path& folder, std::string_view title,
                                       std::uint32_t bindAddress, int portOffset);

enum class InstanceClaim {
  Claimed,        // this process is the one
  HeldElsewhere,  // another process holds it: this one ends at once
};

class InstanceLock {
 public:
  InstanceLock() = default;  // holds nothing
  // Makes the folder (mode 0700) when missing and takes the lock without waiting. The failure:
  // the lock file cannot be made or locked, with the reason.
  static Result<InstanceLock> Claim(const std::filesystem::path& path);

  InstanceClaim State() const { return state_; }

 private:
  InstanceLock(UniqueFd fd, InstanceClaim state) : fd_(std::move(fd)), state_(state) {}

  UniqueFd fd_;  // the lock lasts as long as this descriptor
  InstanceClaim state_ = InstanceClaim::HeldElsewhere;
};

// The start-up's rule: false when another process holds the lock (this one ends with code
// 0); a lock that cannot be made is reported on standard error and the start goes on.
bool ClaimSingleInstance(const std::filesystem::path& path, InstanceLock& lock);

}  // namespace vask::ui
