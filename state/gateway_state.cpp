#include "state/gateway_state.h"

namespace vask {

void ResetPortRecord(PortRecord& record) {
  const std::int32_t keptPort = record.tcpPort;
  record = PortRecord{};
  record.tcpPort = keptPort;
}

PortRecord* ClientRecordOfSlot(GatewayState& state, int slot) {
  switch (slot) {
    case 0:
      return &state.com1Client;
    case 2:
      return &state.port10002Client;
    case 3:
      return &state.com3Client;
    default:
      return nullptr;
  }
}

}  // namespace vask
