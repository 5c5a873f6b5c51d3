#pragma once
// Builds the serial contract from the start-up options: the backplane (COM1) and COM3 each
// from a spec, "sim", "sim:FILE", "tty:SLOT=DEVICE[@AA],..." (backplane) or "tty:DEVICE" (COM3).
#include <memory>
#include <string>
#include <string_view>

#include "bus/serial_bus.h"
#include "platform/result.h"

namespace vask {

// The bus routes port 1 and port 3 to their backends; a failure names the file and line.
Result<std::unique_ptr<SerialBus>> MakeBus(std::string_view backplaneSpec,
                                           std::string_view serialSpec);

}  // namespace vask
