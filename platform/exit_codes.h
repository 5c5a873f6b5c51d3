#pragma once
// Every code vask-gateway ends with, as Application::Exit is given them; its manual page lists
// each under EXIT STATUS.
namespace vask {

// A quit line, an exit command, SIGINT/SIGTERM/SIGHUP, --help or --version; also a headless
// start that finds another gateway serving the same ports, or no worker thread to serve with.
inline constexpr int kEndedAsAsked = 0;
// No service port could listen, or --check found that the gateway could not start as
// configured. (The window's Exit button ends with 1 as well: ui::kExitStatus.)
inline constexpr int kCannotServe = 1;
inline constexpr int kUsageError = 2;  // a bad option or option value; start-up cannot work

}  // namespace vask
