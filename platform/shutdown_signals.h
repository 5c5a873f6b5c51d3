#pragma once
// The requests from outside to end the program: SIGINT, SIGTERM and SIGHUP on POSIX; Ctrl+C,
// Ctrl+Break and the console's close, log-off and shut-down events on Windows. The main thread
// waits for them between refreshes of the log.
#include <chrono>
#include <optional>
#include <string_view>

namespace vask {

// Called before any other thread exists. POSIX: the three are blocked in every thread, so that
// only the waiter takes them, and a log reader that goes away (SIGPIPE) does not end the
// program. Windows: the console's events go to the waiter, and a close, log-off or shut-down
// waits for the program's own end.
void HoldShutdownSignals();

// Waits at most `wait` for one of them: its name ("SIGTERM", "Ctrl+C"), none when none came.
std::optional<std::string_view> AwaitShutdownSignal(std::chrono::milliseconds wait);

}  // namespace vask
