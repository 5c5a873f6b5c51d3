#pragma once
// Windows: the wait for the console's requests to end the program, for a thread that waits
// beside the window's dialog. A stop request ends it early, so the wait needs no time limit and
// the waiting thread does not wake until one of the two comes.
#include <optional>
#include <string_view>

#include "platform/stop_signal.h"

namespace vask {

// The request's name ("Ctrl+C"), or none once stop is requested.
std::optional<std::string_view> AwaitShutdownSignalOrStop(const StopSignal& stop);

}  // namespace vask
