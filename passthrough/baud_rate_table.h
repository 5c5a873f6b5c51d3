#pragma once
// Line speeds of COM3 by the baud code of a pass-through request.
#include <array>
#include <cstdint>

namespace vask {

// bit/s, indexed by codes 00 to 0A; codes 00 to 02 ask for no speed and pass 0 on.
inline constexpr std::array<std::uint32_t, 11> BaudRateTable = {
    0, 0, 0, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

}  // namespace vask
