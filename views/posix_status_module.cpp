#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "views/status_module.h"

namespace vask::views {

// The module sits at its place relative to the program's folder. It stays loaded until the
// process ends: the libraries it brings register exit handlers of their own.
Result<StatusHttpModule> LoadStatusHttpModule() {
  std::error_code failed;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  const std::filesystem::path path = program.parent_path() / VASK_STATUS_HTTP_MODULE;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) return Failure{dlerror()};
  StatusHttpModule module;
  module.start = reinterpret_cast<decltype(module.start)>(dlsym(handle, kStatusHttpStartSymbol));
  module.stop = reinterpret_cast<decltype(module.stop)>(dlsym(handle, kStatusHttpStopSymbol));
  if (module.start == nullptr || module.stop == nullptr) {
    return Failure{path.string() + ": not the status page's module"};
  }
  return module;
}

}  // namespace vask::views
