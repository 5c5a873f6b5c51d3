#include "app/startup_signal_watch.h"

#include <chrono>
#include <optional>
#include <string_view>

#include "app/runtime.h"
#include "platform/diagnostics.h"
#include "platform/exit_codes.h"
#include "platform/shutdown_signals.h"

namespace vask::app {
namespace {

// How long the watch may go on after start-up is over: the pace at which it looks.
constexpr std::chrono::milliseconds kLook{50};

}  // namespace

StartupSignalWatch::StartupSignalWatch() : thread_([this] { Run(); }) {}

StartupSignalWatch::~StartupSignalWatch() {
  done_ = true;
  thread_.join();
}

void StartupSignalWatch::Run() {
  while (!done_) {
    const std::optional<std::string_view> signal = AwaitShutdownSignal(kLook);
    if (!signal) continue;
    // Nothing serves yet: no client to close, no log to finish. Destructors would race the
    // start-up that is still running on the main thread.
    diag::Info("{} during start-up; the gateway ends", *signal);
    EndBeforeServing(kEndedAsAsked);
  }
}

}  // namespace vask::app
