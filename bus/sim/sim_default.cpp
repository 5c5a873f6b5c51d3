/*
 * Fills a SimConfig in code, with modules in slots 1, 3 and 5 and replies for com3; slots and
 * fields not assigned here keep SimConfig's own defaults.
 */
#include "bus/sim/sim_default.h"

namespace vask::sim {
namespace {

SimModule Module(std::string name, std::string firmware) {
  SimModule module;
  module.name = std::move(name);
  module.firmware = std::move(firmware);
  module.other = "?00";
  return module;
}

}  // namespace

SimConfig DefaultSimConfig() {
  SimConfig config;
  config.slots[1] = Module("QX217", "A2.04");
  config.slots[1]->replies = {{"$002", "!00400600"}, {"$006", "!00"}};
  config.slots[3] = Module("QY305", "B1.10");
  config.slots[5] = Module("QZ118", "A1.03");
  config.com3.baud = 115200;
  config.com3.replies = {{"$01M", "!01QX217"}, {"$01F", "!01A2.04"}};
  config.com3.other = "?01";
  return config;
}

}  // namespace vask::sim
