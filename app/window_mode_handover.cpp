// The headless program. The window is a program of its own beside it (the second package
// installs it): asked for a window, this process becomes that program by exec, so that one
// command serves both ways while a service never maps Qt and the X libraries.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "app/start_mode.h"
#include "platform/line_writer.h"
#include "platform/result.h"
#include "ui/display_socket.h"

namespace vask::app {

bool WindowBuilt() {
  return ::access(BesideThisProgram(VASK_WINDOW_PROGRAM).c_str(), X_OK) == 0;
}

Result<void> DisplayAnswers() {
  return ui::DisplaySocketAnswers(std::getenv("DISPLAY"));
}

std::optional<int> RunWithWindow(int& /*argc*/, char** argv, const Options& /*options*/) {
  const std::filesystem::path window = BesideThisProgram(VASK_WINDOW_PROGRAM);
  ::execv(window.c_str(), argv);
  StandardError().Write(std::string(kStandardErrorPrefix) + window.string() + ": " +
                        ErrorText(errno) + "; running headless");
  return std::nullopt;
}

}  // namespace vask::app
