/*
 * Hands each request line to the handler of its port, passing on the gateway and the client's
 * record unchanged.
 */
#include "gateway/gateway_services.h"

#include "commands/extended.h"
#include "passthrough/pass_through.h"

namespace vask {

void GatewayServices::ServeBackplane(PortRecord& record, std::string_view line) {
  HandleExtendedCommand(gateway_, record, line);
}

[[gnu::hot]] void GatewayServices::ServePassThrough(PortRecord& record, std::string_view line) {
  HandlePassThrough(gateway_, record, line);
}

}  // namespace vask
