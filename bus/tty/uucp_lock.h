#pragma once
// The UUCP lock file convention by which Linux serial programs keep out of each other's way:
// LCK..ttyUSB0 in the lock folder (/run/lock) holds the holder's pid in ten-column ASCII. A
// lock whose process is gone is stale and is taken over.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace vask::tty {

inline constexpr pid_t kUnknownHolder = -1;  // a lock file that cannot be read or removed

class UucpLock {
 public:
  UucpLock() = default;
  UucpLock(UucpLock&& other) noexcept;
  UucpLock& operator=(UucpLock&& other) noexcept;
  UucpLock(const UucpLock&) = delete;
  UucpLock& operator=(const UucpLock&) = delete;
  ~UucpLock() { Release(); }

  struct Outcome;
  // Takes the lock of device; see Outcome for what can stand in the way.
  static Outcome Take(const std::filesystem::path& lockDir, const std::string& device);
  // LCK..NAME for device, links resolved, so that a /dev/serial/by-id path and the node it
  // points to share one lock; NAME is the path below /dev with '/' as '_' (LCK..pts_3).
  static std::filesystem::path FileFor(const std::filesystem::path& lockDir,
                                       const std::string& device);

  bool Held() const { return !file_.empty(); }
  void Release();  // removes the file while it still names this process

 private:
  explicit UucpLock(std::filesystem::path file) : file_(std::move(file)) {}
  std::filesystem::path file_;
};

struct UucpLock::Outcome {
  UucpLock lock;     // held on success
  pid_t holder = 0;  // a live process that holds the device (possibly this one), or kUnknownHolder
  int error = 0;     // errno when the lock file cannot be made at all (folder missing, read-only)
};

}  // namespace vask::tty
