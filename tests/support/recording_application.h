#pragma once
// An application double: records the exit code instead of ending the process.
#include <atomic>

#include "platform/application.h"

namespace vask {

class RecordingApplication final : public Application {
 public:
  void Exit(int code) override {
    code_.store(code, std::memory_order_relaxed);
    exited_.store(true, std::memory_order_relaxed);
  }
  bool ExitRequested() const override { return exited_.load(std::memory_order_relaxed); }
  int ExitCode() const { return code_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> exited_{false};
  std::atomic<int> code_{-1};
};

}  // namespace vask
