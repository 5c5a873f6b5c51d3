#pragma once
// The line options that may follow a device on the command line, for example
// "/dev/ttyUSB0;speed=38400;parity=even;rs485": the opening settings of a device whose line
// is not 115200 bit/s 8N1, and the kernel's RS-485 mode for adapters that need it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bus/tty/line_settings.h"

namespace vask::tty {

// RTS is raised while sending; the delays hold it before and after the frame.
struct Rs485 {
  std::uint32_t delayBeforeMs = 0;
  std::uint32_t delayAfterMs = 0;
  bool operator==(const Rs485&) const = default;
};

inline constexpr std::uint32_t kMaxRs485DelayMs = 100;  // the kernel clamps longer delays

// Unset fields leave the values of the caller (the serial contract's 115200, 8, 0, 0).
struct LineOptions {
  std::optional<std::uint32_t> speed;  // bit/s
  std::optional<std::uint8_t> dataBits;
  std::optional<std::uint8_t> parity;    // the library's codes: 0 none, 1 odd, 2 even
  std::optional<std::uint8_t> stopBits;  // the library's codes: 0 one, 2 two
  std::optional<Rs485> rs485;
  bool Empty() const { return *this == LineOptions{}; }
  bool operator==(const LineOptions&) const = default;
};

inline constexpr char kOptionSeparator = ';';

// "speed=N;data=N;parity=none|odd|even;stop=1|2;rs485;rs485-before=MS;rs485-after=MS", each
// at most once, in any order (a delay turns rs485 on). An error text, or empty.
std::string ParseLineOptions(std::string_view text, LineOptions& options);

// The settings to open with: the options where given, the caller's values elsewhere.
LineSettings OpeningSettings(const LineOptions& options, const LineSettings& asked);
// A change of speed (the pass-through's per request) keeps the configured framing.
LineSettings ChangedSettings(const LineOptions& options, const LineSettings& asked);

}  // namespace vask::tty
