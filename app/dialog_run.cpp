#include "app/dialog_run.h"

#include <memory>
#include <string>
#include <vector>

#include "app/runtime.h"
#include "app/start_mode.h"
#include "ui/gateway_app.h"

namespace vask::app {

int RunStatusDialog(const DialogSession& session, const Options& options) {
  const auto created = GatewayRuntime::Create(options, &session.app);
  if (!created) return CannotStart(created.Error());
  GatewayRuntime* runtime = created->get();  // owned by created until the end
  session.endOnSignals();
  ui::CGatewayApp app(
      session.windows, session.app, InstanceLockPathFor(options),
      ui::ThisInstance(options.network.bindAddress, options.network.portOffset), [&] {
        return std::make_unique<ui::CGatewayDlg>(
            session.windows, runtime->Service(),
            [&](const std::vector<std::string>& lines) { runtime->Log().Print(lines); });
      });
  app.InitInstance();
  if (session.endedBySignal()) {
    // As without the window: the worker is gone, the clients are closed with their texts.
    runtime->Service().Stop();
    runtime->LastWords();
  }
  return session.exitCode();
}

}  // namespace vask::app
