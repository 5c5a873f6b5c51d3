#pragma once
// One warning on standard error per cause of a failing operation, for example "cannot write
// SlotIO.io /var/lib/vask-gateway/SlotIO.io: Read-only file system": the first failure of each
// cause is told, the same cause again is not, until the operation succeeds again. Thread-safe.
#include <mutex>
#include <string>
#include <string_view>

namespace vask {

class FailureReport {
 public:
  explicit FailureReport(std::string what) : what_(std::move(what)) {}
  void Failed(std::string_view reason);
  void Succeeded();

 private:
  const std::string what_;
  std::mutex mutex_;
  std::string told_;  // the cause told last; empty: none since the last success
};

}  // namespace vask
