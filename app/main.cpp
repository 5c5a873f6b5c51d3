// vask-gateway: serves ports 10000, 10002 and 10003 until a quit request, an exit command or
// a shutdown signal (SIGINT/SIGTERM/SIGHUP, Ctrl+C or the console's close on Windows) ends it; with
// the status window where a display exists and the window program is installed, else headless. A
// second gateway for the same address and ports ends at once with code 0. The window program is
// built from this file too.
#include <iostream>
#include <optional>
#include <string>
#include <variant>

#include "app/options.h"
#include "app/runtime.h"
#include "app/start_check.h"
#include "app/start_mode.h"
#include "app/startup_signal_watch.h"
#include "platform/exit_codes.h"
#include "platform/line_writer.h"
#include "platform/shutdown_signals.h"
#include "ui/single_instance.h"

int main(int argc, char** argv) {
  vask::HoldShutdownSignals();  // before any thread: a log reader that goes away is no end
  std::optional<vask::app::StartupSignalWatch> watch(std::in_place);  // until it serves

  const auto parsed = vask::app::ParseOptions(argc, argv, std::cout, std::cerr);
  if (const auto* end = std::get_if<vask::app::EndAtOnce>(&parsed)) return end->code;

  const auto& options = std::get<vask::app::Options>(parsed);
  if (options.check) return vask::app::RunStartCheck(options, std::cout);
  if (vask::app::WantsWindow(options, vask::app::DesktopExists()) && vask::app::WindowBuilt()) {
    const vask::Result<void> display = vask::app::DisplayAnswers();
    if (!display) {
      vask::StandardError().Write(std::string(vask::kStandardErrorPrefix) + display.Error() +
                                  "; running headless");
    } else {
      watch.reset();  // the window takes the signals from here on
      if (const std::optional<int> code = vask::app::RunWithWindow(argc, argv, options)) {
        return *code;
      }
      watch.emplace();
    }
  }
  vask::ui::InstanceLock lock;  // held until the process ends
  const vask::ui::InstanceOwner self =
      vask::ui::ThisInstance(options.network.bindAddress, options.network.portOffset);
  if (!vask::ui::ClaimSingleInstance(vask::app::InstanceLockPathFor(options), self, lock)) {
    vask::app::EndBeforeServing(vask::kEndedAsAsked);
  }

  const auto created = vask::app::GatewayRuntime::Create(options);
  if (!created) return vask::app::CannotStart(created.Error());
  vask::app::GatewayRuntime& runtime = **created;
  // The watch ends before the workers serve: a signal after the first admission must close
  // the client, which only the serving loop does.
  runtime.Start([&watch] { watch.reset(); });
  runtime.ServeUntilSignal();
  runtime.Shutdown();
}
