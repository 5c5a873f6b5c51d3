#pragma once
// How the program runs: with the status window or headless, and which instance lock it takes.
#include <filesystem>
#include <string>

#include "app/options.h"
#include "platform/result.h"

namespace vask::app {

// The window when this build has one, --headless is not given and a display is named
// (DISPLAY or WAYLAND_DISPLAY, either may be null).
bool WantsWindow(const Options& options, const char* display, const char* waylandDisplay);

// The lock of the gateway on these ports, in $XDG_RUNTIME_DIR or this user's /tmp folder.
std::filesystem::path InstanceLockPathFor(const Options& options);

// With the window: the single-instance rule, the status dialog until it or the application
// ends; SIGINT and SIGTERM end it too. The exit code.
int RunWithWindow(int& argc, char** argv, const Options& options);
bool WindowBuilt();
// Fails, with the reason, when the display named cannot be opened: the program runs headless.
Result<void> DisplayAnswers();

}  // namespace vask::app
