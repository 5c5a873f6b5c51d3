#pragma once
// The Qt side of a windowed run: the QApplication, the window system, and the application
// that ends the event loop (from any thread) instead of the process.
#include <atomic>
#include <csignal>
#include <memory>
#include <string>

#include "platform/application.h"
#include "platform/result.h"
#include "ui/qt/qt_window_system.h"

class QApplication;

namespace vask::ui::qt {

// Ends the event loop with a code; safe from the worker thread. The loop's owner ends the
// process once the worker is joined.
class QtApplication final : public Application {
 public:
  void Exit(int code) override;
  bool ExitRequested() const override { return exiting_.load(); }
  int ExitCode() const { return code_.load(); }

 private:
  std::atomic<bool> exiting_{false};
  std::atomic<int> code_{0};
};

class QtSession {
 public:
  // Fails, with the reason, when the X display that Qt would open does not answer (a stale
  // DISPLAY); another platform named by WAYLAND_DISPLAY or QT_QPA_PLATFORM is left to Qt.
  // A display that answers keeps this check's connection until the session has made Qt's.
  static Result<void> DisplayAnswers();

  QtSession(int& argc, char** argv);
  ~QtSession();
  QtSession(const QtSession&) = delete;
  QtSession& operator=(const QtSession&) = delete;

  // The given signals (blocked in every thread) end the event loop with code 0.
  void EndLoopOn(const sigset_t& set);
  bool EndedBySignal() const { return endedBySignal_; }

  WindowSystem& Windows() { return *windows_; }
  QtApplication& App() { return app_; }

 private:
  std::unique_ptr<QApplication> qt_;
  std::unique_ptr<QtWindowSystem> windows_;
  QtApplication app_;
  struct SignalWatch;
  std::unique_ptr<SignalWatch> signals_;
  bool endedBySignal_ = false;
};

}  // namespace vask::ui::qt
