#include "app/start_mode.h"

#include <cstdlib>

#include "ui/resources.h"
#include "ui/single_instance.h"

namespace vask::app {
namespace {
bool Named(const char* value) {
  return value != nullptr && value[0] != '\0';
}
}  // namespace

bool WantsWindow(const Options& options, const char* display, const char* waylandDisplay) {
  return !options.headless && (Named(display) || Named(waylandDisplay));
}

std::filesystem::path InstanceLockPathFor(const Options& options) {
  return ui::InstanceLockPath(ui::InstanceLockFolder(std::getenv("XDG_RUNTIME_DIR")),
                              ui::kDialogTitle, options.network.bindAddress,
                              options.network.portOffset);
}

std::filesystem::path BesideThisProgram(const std::filesystem::path& relative) {
  std::error_code failed;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  return program.parent_path() / relative;
}

}  // namespace vask::app
