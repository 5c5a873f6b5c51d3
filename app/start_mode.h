#pragma once
// How the program runs: with the status window or headless, and which instance lock it takes.
// The headless program and the window program each define the window's three calls.
#include <filesystem>
#include <optional>
#include <string>

#include "app/options.h"
#include "platform/result.h"

namespace vask::app {

// The window when --headless is not given and the session has a desktop to show it on.
bool WantsWindow(const Options& options, bool desktop);
// Whether this session has a desktop: a display named on POSIX (DISPLAY or WAYLAND_DISPLAY);
// every Windows session has its own.
bool DesktopExists();

// The lock of the gateway on these ports, in $XDG_RUNTIME_DIR or this user's /tmp folder.
std::filesystem::path InstanceLockPathFor(const Options& options);

// A file at its place relative to the folder of the running program.
std::filesystem::path BesideThisProgram(const std::filesystem::path& relative);

// Whether this program can show the window: the window program has it built in; the headless
// one finds the window program installed beside it.
bool WindowBuilt();
// Fails, with the reason, when the display named cannot be opened: the program runs headless.
Result<void> DisplayAnswers();
// With the window: the single-instance rule, the status dialog until it or the application
// ends; SIGINT and SIGTERM end it too. The exit code, or none when the window cannot be had
// after all and the start goes on headless.
std::optional<int> RunWithWindow(int& argc, char** argv, const Options& options);

}  // namespace vask::app
