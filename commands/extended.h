#pragma once
// The first handler of every port-10000 request: the tilde commands of the "A", "C" and "H"
// groups; everything else goes on to the controller commands.
#include <string_view>

#include "context/gateway_context.h"

namespace vask {

// request: one line without its CR, at most 127 characters.
void HandleExtendedCommand(Gateway& gateway, PortRecord& connection, std::string_view request);

}  // namespace vask
