#pragma once
// The start-up texts that choose a backend: "sim", "sim:FILE", "tty:SLOT=DEVICE[@AA],..." for
// the backplane and "tty:DEVICE" for COM3.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "bus/tty/tty_bus.h"

namespace vask {

struct SimSource {
  std::string file;  // empty: the built-in controller
  bool operator==(const SimSource&) const = default;
};

// A tty choice fills the slot map (backplane) or com3Device (COM3).
using BackendChoice = std::variant<SimSource, tty::TtyConfig>;

struct ChoiceOrError {
  std::optional<BackendChoice> choice;
  std::string error;  // set when choice is empty
};

ChoiceOrError ParseBackplaneOption(std::string_view text);
ChoiceOrError ParseSerialOption(std::string_view text);

}  // namespace vask
