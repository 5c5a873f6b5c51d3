// The window program: the gateway with its status window on Qt 6. The headless program hands
// over to it; started by hand it is the whole program, as the headless one is.

#include "app/runtime.h"
#include "app/start_mode.h"
#include "platform/shutdown_signal_set.h"
#include "ui/gateway_app.h"
#include "ui/qt/qt_session.h"

namespace vask::app {

bool WindowBuilt() {
  return true;
}

Result<void> DisplayAnswers() {
  return ui::qt::QtSession::DisplayAnswers();
}

std::optional<int> RunWithWindow(int& argc, char** argv, const Options& options) {
  ui::qt::QtSession session(argc, argv);
  const auto created = GatewayRuntime::Create(options, &session.App());
  if (!created) return CannotStart(created.Error());
  GatewayRuntime* runtime = created->get();  // owned by created until the end
  session.EndLoopOn(vask::ShutdownSignalSet());
  ui::CGatewayApp app(
      session.Windows(), session.App(), InstanceLockPathFor(options),
      ui::ThisInstance(options.network.bindAddress, options.network.portOffset), [&] {
        return std::make_unique<ui::CGatewayDlg>(
            session.Windows(), runtime->Service(),
            [&](const std::vector<std::string>& lines) { runtime->Log().Print(lines); });
      });
  app.InitInstance();
  if (session.EndedBySignal()) {
    // As without the window: the worker is gone, the clients are closed with their texts.
    runtime->Service().Stop();
    runtime->LastWords();
  }
  return session.App().ExitCode();
}

}  // namespace vask::app
