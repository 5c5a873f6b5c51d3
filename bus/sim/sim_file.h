#pragma once
// The simulated controller read from a TOML file. Every problem stops start-up with the file and
// line ("sim.toml:12: unknown key 'nmae'"); nothing in a bad file falls back to a default.
#include <filesystem>
#include <string_view>

#include "bus/sim/sim_config.h"
#include "platform/result.h"

namespace vask::sim {

// sourceName is the file name that error texts begin with: "FILE:LINE: what is wrong".
Result<SimConfig> ParseSimConfig(std::string_view text, std::string_view sourceName);
Result<SimConfig> LoadSimConfig(const std::filesystem::path& path);

}  // namespace vask::sim
