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
  return WindowBuilt() && !options.headless && (Named(display) || Named(waylandDisplay));
}

std::filesystem::path InstanceLockPathFor(const Options& options) {
  return ui::InstanceLockPath(ui::InstanceLockFolder(std::getenv("XDG_RUNTIME_DIR")),
                              ui::kDialogTitle, options.network.bindAddress,
                              options.network.portOffset);
}

}  // namespace vask::app
