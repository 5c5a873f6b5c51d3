/*
 * Resets a port record by whole assignment, saving tcpPort around it.
 */
#include "state/gateway_state.h"

namespace vask {

void ResetPortRecord(PortRecord& record) {
  const std::int32_t keptPort = record.tcpPort;
  record = PortRecord{};
  record.tcpPort = keptPort;
}

}  // namespace vask
