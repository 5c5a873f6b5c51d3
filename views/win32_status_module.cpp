/*
 * Answers every load with a Failure, which StatusServer::Start passes on.
 */
#include "views/status_module.h"

namespace vask::views {

Result<StatusHttpModule> LoadStatusHttpModule() {
  return Failure{"the status page is not part of the Windows build"};
}

}  // namespace vask::views
