#include "app/startup_signal_watch.h"

#include <csignal>
#include <ctime>

#include "app/runtime.h"
#include "platform/diagnostics.h"
#include "platform/exit_codes.h"

namespace vask::app {
namespace {

// How long the watch may go on after start-up is over: the pace at which it looks.
constexpr long kLookMs = 50;

const char* NameOf(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "SIGHUP";
  }
}

}  // namespace

StartupSignalWatch::StartupSignalWatch() : thread_([this] { Run(); }) {}

StartupSignalWatch::~StartupSignalWatch() {
  done_ = true;
  thread_.join();
}

void StartupSignalWatch::Run() {
  const sigset_t set = ShutdownSignals();
  const timespec look{0, kLookMs * 1'000'000L};
  while (!done_) {
    const int signal = sigtimedwait(&set, nullptr, &look);
    if (signal <= 0) continue;
    // Nothing serves yet: no client to close, no log to finish. Destructors would race the
    // start-up that is still running on the main thread.
    diag::Info("{} during start-up; the gateway ends", NameOf(signal));
    EndBeforeServing(kEndedAsAsked);
  }
}

}  // namespace vask::app
