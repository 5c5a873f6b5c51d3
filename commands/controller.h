#pragma once
// The commands port 10000 addresses to the controller itself, and forwarding to the module in
// the selected slot.
#include <string_view>

#include "context/gateway_context.h"

namespace vask {

inline constexpr std::string_view controllerName = "Xelvor7120";
inline constexpr std::string_view controllerFirmware = "A5.01";

// request: one line without its CR, at most 127 characters.
void HandleControllerCommand(Gateway& gateway, PortRecord& connection, std::string_view request);
// command: the handler's working copy, whose address it may rewrite to "00".
void ForwardToSlot(Gateway& gateway, PortRecord& connection, std::string command);

}  // namespace vask
