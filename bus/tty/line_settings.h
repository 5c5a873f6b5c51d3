#pragma once
// The line settings of the serial contract, in the library's codes.
#include <cstdint>

namespace vask::tty {

// The library's line codes: parity 0 none, 1 odd, 2 even; stop bits 0 one, 2 two (1 would be
// one and a half, which termios cannot do).
struct LineSettings {
  std::uint32_t baud = 115200;  // bit/s
  std::uint8_t dataBits = 8;
  std::uint8_t parity = 0;
  std::uint8_t stopBits = 0;
  bool operator==(const LineSettings&) const = default;
};

}  // namespace vask::tty
