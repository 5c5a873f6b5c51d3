// The window mode on Windows, where the window is no program of its own: unless --headless is
// given, the program opens its status dialog itself.
#include <atomic>
#include <optional>
#include <thread>

#include "app/dialog_run.h"
#include "app/start_mode.h"
#include "platform/application.h"
#include "platform/stop_signal.h"
#include "platform/win32_shutdown_wait.h"
#include "ui/win32/win32_session.h"

namespace vask::app {
namespace {

// Ctrl+C and the console's close end the dialog's run with code 0, as the signals do on POSIX:
// the dialog's thread runs the dialog, so a thread of its own waits for them, asleep until one
// comes or the run has ended otherwise.
class ConsoleEnd {
 public:
  explicit ConsoleEnd(Application& app)
      : waiter_([this, &app] {
          if (!AwaitShutdownSignalOrStop(stop_)) return;
          ended_ = !app.ExitRequested();
          app.Exit(0);
        }) {}
  ConsoleEnd(const ConsoleEnd&) = delete;
  ConsoleEnd& operator=(const ConsoleEnd&) = delete;
  ~ConsoleEnd() { EndedRun(); }
  // Whether the console ended the run (and not the dialog or the gateway before it).
  bool EndedRun() {
    // A stop that cannot be signalled still turns Requested(): the wait then looks in steps.
    [[maybe_unused]] const Result<void> stopped = stop_.Request();
    if (waiter_.joinable()) waiter_.join();
    return ended_.load();
  }

 private:
  std::atomic<bool> ended_{false};
  StopSignal stop_;
  std::thread waiter_;  // last: it uses the members above
};

}  // namespace

bool WindowBuilt() {
  return true;
}

Result<void> DisplayAnswers() {
  return ui::win32::Win32Session::DesktopAnswers();
}

std::optional<int> RunWithWindow(int& /*argc*/, char** /*argv*/, const Options& options) {
  ui::win32::Win32Session session;
  std::optional<ConsoleEnd> console;
  const DialogSession dialog{
      session.Windows(), session.App(), [&] { console.emplace(session.App()); },
      [&] { return console->EndedRun(); }, [&] { return session.App().ExitCode(); }};
  return RunStatusDialog(dialog, options);
}

}  // namespace vask::app
