#pragma once
// Ending the real process: from the worker thread (the quit line and the exit commands) or
// from the main thread (a shutdown signal).
#include <atomic>
#include <functional>

#include "platform/application.h"

namespace vask::app {

class ProcessApplication final : public Application {
 public:
  // lastWords runs once before the process ends, e.g. to print the log's last texts.
  explicit ProcessApplication(std::function<void()> lastWords) : lastWords_(std::move(lastWords)) {}

  // Never returns. Ends the process without running destructors or atexit handlers, which
  // would tear down state that another thread may still be using.
  [[noreturn]] void Exit(int code) override;
  [[gnu::hot]] bool ExitRequested() const override { return exiting_.load(); }

 private:
  std::function<void()> lastWords_;
  std::atomic<bool> exiting_{false};
};

}  // namespace vask::app
