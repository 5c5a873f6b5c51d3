// The window mode on Windows, where the window is no program of its own: unless --headless is
// given, the program opens its status dialog itself.
#include <atomic>
#include <chrono>
#include <thread>

#include "app/runtime.h"
#include "app/start_mode.h"
#include "platform/shutdown_signals.h"
#include "ui/gateway_app.h"
#include "ui/win32/win32_session.h"

namespace vask::app {
namespace {

constexpr auto kSignalPollStep = std::chrono::milliseconds(100);

// Ctrl+C and the console's close end the dialog's run with code 0, as the signals do on POSIX:
// the dialog's thread runs the dialog, so a thread of its own waits for them.
class ConsoleEnd {
 public:
  explicit ConsoleEnd(Application& app)
      : waiter_([this, &app](std::stop_token stop) {
          while (!stop.stop_requested()) {
            if (!AwaitShutdownSignal(kSignalPollStep)) continue;
            ended_ = !app.ExitRequested();
            app.Exit(0);
            return;
          }
        }) {}
  // Whether the console ended the run (and not the dialog or the gateway before it).
  bool EndedRun() {
    waiter_.request_stop();
    waiter_.join();
    return ended_.load();
  }

 private:
  std::atomic<bool> ended_{false};
  std::jthread waiter_;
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
  const auto created = GatewayRuntime::Create(options, &session.App());
  if (!created) return CannotStart(created.Error());
  GatewayRuntime* runtime = created->get();  // owned by created until the end
  ConsoleEnd console(session.App());
  ui::CGatewayApp app(
      session.Windows(), session.App(), InstanceLockPathFor(options),
      ui::ThisInstance(options.network.bindAddress, options.network.portOffset), [&] {
        return std::make_unique<ui::CGatewayDlg>(
            session.Windows(), runtime->Service(),
            [&](const std::vector<std::string>& lines) { runtime->Log().Print(lines); });
      });
  app.InitInstance();
  if (console.EndedRun()) {
    // As headless: the worker is gone, the clients are closed with their texts.
    runtime->Service().Stop();
    runtime->LastWords();
  }
  return session.App().ExitCode();
}

}  // namespace vask::app
