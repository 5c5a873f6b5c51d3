#pragma once
// What the command line says of the real serial ports: the device behind each backplane slot,
// the COM3 device, their line options and the lock folder. The configuration alone: the
// devices, the locks and the framing stay inside bus/tty/.
#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "bus/tty/line_options.h"

namespace vask::tty {

inline constexpr const char* kDefaultLockDir = "/run/lock";

using Address = std::array<char, 2>;  // a module address, two hexadecimal digits

struct TtyTarget {
  std::string device;              // e.g. /dev/serial/by-id/usb-...-if00-port0
  std::optional<Address> address;  // the module address that stands for "00" on this device
  LineOptions options;             // a device on several slots: the first slot's that has any
  bool operator==(const TtyTarget&) const = default;
};

struct TtyConfig {
  std::array<std::optional<TtyTarget>, 8> slots;  // the backplane; several slots may share a device
  std::string com3Device;                         // empty: no COM3 device
  LineOptions com3Options;
  std::filesystem::path lockDir = kDefaultLockDir;  // where the UUCP lock files go
  bool operator==(const TtyConfig&) const = default;
};

}  // namespace vask::tty
