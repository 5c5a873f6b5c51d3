#pragma once
// Port 10003: each request carries the line speed, exchange option and timeout for its command
// on COM3, and gets the device's answer back.
#include <string_view>

#include "context/gateway_context.h"

namespace vask {

// request: one line without its CR, at most 127 characters. It goes to the COM port that
// serialPort names.
void HandlePassThrough(Gateway& gateway, PortRecord& connection, std::string_view request);

}  // namespace vask
