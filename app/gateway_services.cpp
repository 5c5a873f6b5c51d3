#include "app/gateway_services.h"

#include "commands/extended.h"
#include "passthrough/pass_through.h"

namespace vask::app {

void GatewayServices::ServeBackplane(PortRecord& record, std::string_view line) {
  HandleExtendedCommand(gateway_, record, line);
}

void GatewayServices::ServePassThrough(PortRecord& record, std::string_view line) {
  // The serial library takes the COM number as its low 8 bits.
  const auto port = static_cast<std::uint8_t>(gateway_.state.serialPort.load() & 0xFF);
  HandlePassThrough(gateway_, port, record, line);
}

}  // namespace vask::app
