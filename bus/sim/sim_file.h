#pragma once
// The simulated controller read from a TOML file. Every problem stops start-up with the file and
// line ("sim.toml:12: unknown key 'nmae'"); nothing in a bad file falls back to a default.
#include <optional>
#include <string>
#include <string_view>

#include "bus/sim/sim_config.h"

namespace vask::sim {

struct SimConfigOrError {
  std::optional<SimConfig> config;
  std::string error;  // set when config is empty: "FILE:LINE: what is wrong"
};

// sourceName is the file name that error texts begin with.
SimConfigOrError ParseSimConfig(std::string_view text, std::string_view sourceName);
SimConfigOrError LoadSimConfig(const std::string& path);

}  // namespace vask::sim
