#pragma once
// The line speeds, in bit/s and in rising order, that a tty line runs at: those a POSIX
// terminal has a constant for, and the same on Windows, so that a speed works alike on both.
#include <array>
#include <cstdint>
#include <optional>

namespace vask::tty {

inline constexpr std::array<std::uint32_t, 30> kLineSpeeds{
    50,     75,     110,     134,     150,     200,     300,     600,     1200,    1800,
    2400,   4800,   9600,    19200,   38400,   57600,   115200,  230400,  460800,  500000,
    576000, 921600, 1000000, 1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000,
};

// The position of baud in kLineSpeeds; none for a speed that is not a line speed.
std::optional<std::size_t> LineSpeedIndex(std::uint32_t baud);

}  // namespace vask::tty
