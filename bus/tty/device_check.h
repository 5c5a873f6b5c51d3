#pragma once
// The start-up look at the tty devices named on the command line. A problem is no reason to
// refuse the start: adapters come and go, and a COM port is opened only when a client is
// admitted.
#include <string>
#include <string_view>
#include <vector>

#include "bus/tty/tty_config.h"

namespace vask::tty {

// One text per problem, such as "COM3: /dev/ttyUSB9: no such device", and one for a lock
// folder that cannot take lock files. port names config's side: "COM1" or "COM3".
std::vector<std::string> DeviceProblems(const TtyConfig& config, std::string_view port);

}  // namespace vask::tty
