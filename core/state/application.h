#pragma once
// Ending the application, behind an interface so tests see it without their process ending.
#include <atomic>

namespace vask {

class Application {
 public:
  virtual ~Application() = default;
  // Ends the whole application with this exit code. The real one does not return; a test
  // double records the code and returns, and the worker then serves nothing more.
  virtual void Exit(int code) = 0;
  virtual bool ExitRequested() const = 0;
};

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
