#pragma once
// The controller a new user meets without hardware; examples/sim/default.toml spells it out.
#include "bus/sim/sim_config.h"

namespace vask::sim {

SimConfig DefaultSimConfig();

}  // namespace vask::sim
