#pragma once
// One gateway per title, listen address and port offset: the first process takes a lock named
// after them (a locked file on POSIX; a named mutex on Windows, where a window with the title
// also stands for a running instance), writes into the lock file who it is, and holds the lock
// until it ends; a second finds it held, names the first on standard error and ends.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/owned_handle.h"
#include "platform/result.h"

namespace vask::ui {

// runtimeDir ($XDG_RUNTIME_DIR) when it is an absolute path, else a folder of this user's in
// the temporary folder (/tmp/vask-gateway-UID; on Windows the user's own temporary folder).
// runtimeDir may be null.
std::filesystem::path InstanceLockFolder(const char* runtimeDir);
// <folder>/vask-gateway-<title>-<dotted address>-<offset>.lock
std::filesystem::path InstanceLockPath(const std::filesystem::path& folder, std::string_view title,
                                       std::uint32_t bindAddress, int portOffset);

// The holder of a lock, as its lock file tells it: one line
// "pid=1234 address=127.0.0.1 ports=10000,10002,10003".
struct InstanceOwner {
  long pid = 0;
  std::string address;         // dotted decimal, as bound ("0.0.0.0": every address)
  std::array<int, 3> ports{};  // the real ports of 10000, 10002 and 10003
};
InstanceOwner ThisInstance(std::uint32_t bindAddress, int portOffset);
std::string InstanceOwnerLine(const InstanceOwner& owner);
// None for anything but a whole line of that form (a lock file being written, or not ours).
std::optional<InstanceOwner> ParseInstanceOwner(std::string_view text);
// The one standard-error line of a second start, without the program's prefix.
std::string AlreadyRunningText(const std::optional<InstanceOwner>& owner,
                               const std::filesystem::path& lockPath);

enum class InstanceClaim {
  Claimed,        // this process is the one
  HeldElsewhere,  // another process holds it: this one ends at once
};

class InstanceLock {
 public:
  InstanceLock() = default;  // holds nothing
  // Makes the folder (this user's alone) when missing and takes the lock without waiting. The
  // failure: the lock cannot be made or taken, with the reason.
  static Result<InstanceLock> Claim(const std::filesystem::path& path);
  // What the holder of the lock at path wrote; none when it cannot be read or is not whole.
  static std::optional<InstanceOwner> ReadOwner(const std::filesystem::path& path);

  InstanceClaim State() const { return state_; }
  // Replaces the lock file's text with the owner's line (the holder only).
  Result<void> Describe(const InstanceOwner& owner);

 private:
  InstanceLock(OwnedHandle lock, std::filesystem::path file, InstanceClaim state)
      : lock_(std::move(lock)), file_(std::move(file)), state_(state) {}

  // The claim lasts as long as this: the locked file's descriptor on POSIX, the named mutex on
  // Windows.
  OwnedHandle lock_;
  std::filesystem::path file_;  // the lock file, where the holder's line goes
  InstanceClaim state_ = InstanceClaim::HeldElsewhere;
};

// A second start in window mode asks the running instance to show its window.
enum class SecondStart { StaysQuiet, AsksToShow };

// The start-up's rule: false when another process holds the lock; this one has named it on
// standard error (and, with AsksToShow, asked it to show its window) and ends with code 0. A
// lock that cannot be made is reported on standard error and the start goes on.
bool ClaimSingleInstance(const std::filesystem::path& path, const InstanceOwner& self,
                         InstanceLock& lock, SecondStart second = SecondStart::StaysQuiet);

}  // namespace vask::ui
