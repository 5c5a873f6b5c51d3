// The window program: the gateway with its status window on Qt 6. The headless program hands
// over to it; started by hand it is the whole program, as the headless one is.

#include "app/dialog_run.h"
#include "app/start_mode.h"
#include "platform/shutdown_signal_set.h"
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
  const DialogSession dialog{
      session.Windows(), session.App(), [&] { session.EndLoopOn(vask::ShutdownSignalSet()); },
      [&] { return session.EndedBySignal(); }, [&] { return session.App().ExitCode(); }};
  return RunStatusDialog(dialog, options);
}

}  // namespace vask::app
