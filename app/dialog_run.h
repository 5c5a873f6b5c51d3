#pragma once
// The status dialog's run over the gateway, the same in both window programs: each brings its
// session's window system and application, and its own way to end the run on a shutdown
// signal.
#include <functional>

#include "app/options.h"
#include "platform/application.h"
#include "ui/window_system.h"

namespace vask::app {

struct DialogSession {
  ui::WindowSystem& windows;
  Application& app;  // its Exit ends the dialog's run
  // Once the gateway is made: from then on a shutdown signal ends the dialog's run.
  std::function<void()> endOnSignals;
  // Once the run is over: whether a signal ended it, and not the dialog or the gateway first.
  std::function<bool()> endedBySignal;
  std::function<int()> exitCode;  // what the run ended with
};

// The gateway made on the session's application, then the single-instance rule and the dialog
// until it or the application ends. A run that a signal ended stops the gateway and says the
// last words, as the program without the window does. The exit code; when the gateway cannot
// be made, the reason on standard error and its code.
int RunStatusDialog(const DialogSession& session, const Options& options);

}  // namespace vask::app
