#pragma once
// The status page's HTTP module, loaded from the program's private folder on first use: a
// shared module on POSIX; none on Windows, where the HTTP library the module needs is not
// built.
#include "platform/result.h"
#include "views/status_http/status_http_module.h"

namespace vask::views {

struct StatusHttpModule {
  decltype(&vask_status_http_start) start = nullptr;
  decltype(&vask_status_http_stop) stop = nullptr;
};

// Fails with the reason when the module cannot be had.
Result<StatusHttpModule> LoadStatusHttpModule();

}  // namespace vask::views
