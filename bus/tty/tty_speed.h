#pragma once
// Line speeds in bit/s as termios knows them.
#include <termios.h>

#include <cstdint>
#include <optional>

namespace vask::tty {

// The termios speed for baud bit/s; none for a speed that has no termios constant.
std::optional<speed_t> SpeedFor(std::uint32_t baud);

}  // namespace vask::tty
