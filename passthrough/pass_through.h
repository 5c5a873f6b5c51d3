#pragma once
// Port 10003: each request carries the line speed, exchange option and timeout for its command
// on COM3, and gets the device's answer back.
#include <cstdint>
#include <string_view>

#include "ports/gateway_context.h"

namespace vask {

// request: one line without its CR, at most 127 characters.
void HandlePassThrough(Gateway& gateway, std::uint8_t port, PortRecord& connection,
                       std::string_view request);

}  // namespace vask
