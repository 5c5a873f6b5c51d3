#pragma once
// The Win32 side of a windowed run: the window system and the application that ends the
// dialog's run (from any thread) instead of the process.
#include <atomic>

#include "platform/application.h"
#include "platform/result.h"
#include "ui/win32/win32_window_system.h"

namespace vask::ui::win32 {

// Ends the running dialog with a code; safe from the worker thread, which may not end a dialog
// itself: a message to a window of the dialog's thread does it there. The caller ends the
// process once the worker is joined.
class Win32Application final : public Application {
 public:
  // On the thread that runs the dialog.
  explicit Win32Application(Win32WindowSystem& windows);
  ~Win32Application() override;
  Win32Application(const Win32Application&) = delete;
  Win32Application& operator=(const Win32Application&) = delete;

  void Exit(int code) override;
  bool ExitRequested() const override { return exiting_.load(); }
  int ExitCode() const { return code_.load(); }

 private:
  friend struct EndRun;  // the end window's procedure

  Win32WindowSystem& windows_;
  HWND__* endWindow_ = nullptr;  // message-only, of the dialog's thread
  std::atomic<bool> exiting_{false};
  std::atomic<int> code_{0};
};

class Win32Session {
 public:
  // Fails, with the reason, when no window can be opened: a session without a desktop (under
  // Wine, one without an X display).
  static Result<void> DesktopAnswers();

  WindowSystem& Windows() { return windows_; }
  Win32Application& App() { return app_; }

 private:
  Win32WindowSystem windows_;
  Win32Application app_{windows_};
};

}  // namespace vask::ui::win32
