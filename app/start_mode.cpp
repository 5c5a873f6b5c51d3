/*
 * Decides from the options whether a window is wanted and which lock path this configuration
 * takes, and finds files installed beside the executable.
 */
#include "app/start_mode.h"

#include <cstdlib>

#include "ui/resources.h"
#include "ui/single_instance.h"

namespace vask::app {

bool WantsWindow(const Options& options, bool desktop) {
  return !options.headless && desktop;
}

std::filesystem::path InstanceLockPathFor(const Options& options) {
  return ui::InstanceLockPath(ui::InstanceLockFolder(std::getenv("XDG_RUNTIME_DIR")),
                              ui::kDialogTitle, options.network.bindAddress,
                              options.network.portOffset);
}

std::filesystem::path BesideThisProgram(const std::filesystem::path& relative) {
  std::error_code failed;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  // When the link cannot be read, program is empty and the result is relative itself, resolved
  // against the working directory.
  return program.parent_path() / relative;
}

}  // namespace vask::app
