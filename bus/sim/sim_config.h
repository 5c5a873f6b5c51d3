#pragma once
// What the simulated controller does: the modules in the backplane slots and the COM3 device.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "bus/serial_bus.h"

namespace vask::sim {

// One answering party: a slot module or the COM3 device.
struct SimDevice {
  std::map<std::string, std::string> replies;  // exact command -> answer (no CR on either)
  std::map<std::string, BusResult> results;    // exact command -> library result for it only
  std::optional<std::string> other;            // answer to any other command; none: silent
  BusResult result = bus_result::kOk;          // nonzero: every exchange ends with this result
  std::uint32_t delayMs = 0;                   // the answer comes after this many milliseconds
  bool operator==(const SimDevice&) const = default;
};

struct SimModule : SimDevice {
  std::string name;      // answers "$00M" with "!00" + name
  std::string firmware;  // answers "$00F" with "!00" + firmware
  bool operator==(const SimModule&) const = default;
};

struct SimCom3 : SimDevice {
  BusResult openResult = bus_result::kOk;
  std::uint32_t baud = 115200;  // the device answers only while the line runs at this speed
  bool operator==(const SimCom3&) const = default;
};

struct SimConfig {
  bool realisticTiming = false;  // true: silence and delays cost real time, up to the timeout
  BusResult backplaneOpenResult = bus_result::kOk;
  std::array<std::optional<SimModule>, 8> slots;  // an empty slot never answers
  SimCom3 com3;
  bool operator==(const SimConfig&) const = default;
};

}  // namespace vask::sim
