/*
 * Shutdown signals are blocked and then taken one by one with a timed wait, so no handler runs.
 * HoldShutdownSignals belongs before the start of other threads, which inherit its mask; in a
 * thread without it, a signal's default action would end the process.
 */
#include <pthread.h>

#include <csignal>
#include <ctime>

#include "platform/shutdown_signal_set.h"
#include "platform/shutdown_signals.h"

namespace vask {

sigset_t ShutdownSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);  // the terminal went away: nobody is left to read the log
  return set;
}

void HoldShutdownSignals() {
  const sigset_t set = ShutdownSignalSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

std::optional<std::string_view> AwaitShutdownSignal(std::chrono::milliseconds wait) {
  const sigset_t set = ShutdownSignalSet();
  // 1500 ms becomes 1 s and 500000000 ns, as tv_nsec must stay below one second.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
  const timespec limit{static_cast<std::time_t>(seconds.count()),
                       static_cast<long>(std::chrono::nanoseconds(wait - seconds).count())};
  switch (sigtimedwait(&set, nullptr, &limit)) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return std::nullopt;
  }
}

}  // namespace vask
