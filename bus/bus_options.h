#pragma once
// The start-up texts that choose a backend: "sim", "sim:FILE",
// "tty:SLOT=DEVICE[@AA][;OPTION...],..." for the backplane and "tty:DEVICE[;OPTION...]" for COM3.
// AA is the module address (two hexadecimal digits) that stands for the backplane's "00" on
// that device; the line options are those of bus/tty/line_options.h.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "bus/tty/tty_config.h"
#include "platform/result.h"

namespace vask {

struct SimSource {
  std::string file;  // empty: the built-in controller
  bool operator==(const SimSource&) const = default;
};

// A tty choice fills the slot map (backplane) or com3Device (COM3).
using BackendChoice = std::variant<SimSource, tty::TtyConfig>;

Result<BackendChoice> ParseBackplaneOption(std::string_view text);
Result<BackendChoice> ParseSerialOption(std::string_view text);

// A device that both ports name (by any path to it): it cannot serve both, since each port
// takes it for itself. The device as the serial choice names it, or none.
std::optional<std::string> DeviceOnBothPorts(const BackendChoice& backplane,
                                             const BackendChoice& serial);

}  // namespace vask
