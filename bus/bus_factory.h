#pragma once
// Builds the serial contract from the start-up options: the backplane (COM1) and COM3 each
// from a choice, or from its spec text (see bus/bus_options.h).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bus/bus_options.h"
#include "bus/serial_bus.h"
#include "platform/result.h"

namespace vask {

// The bus routes port 1 and port 3 to their backends; a failure names the file and line.
Result<std::unique_ptr<SerialBus>> MakeBus(const BackendChoice& backplane,
                                           const BackendChoice& serial);
Result<std::unique_ptr<SerialBus>> MakeBus(std::string_view backplaneSpec,
                                           std::string_view serialSpec);

// The start-up check of every tty device the two choices name: one warning text per problem.
std::vector<std::string> DeviceProblems(const BackendChoice& backplane,
                                        const BackendChoice& serial);

}  // namespace vask
