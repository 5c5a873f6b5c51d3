#pragma once
// Identifying the modules in the slots: "$00M" for the name and id, "$00F" for the firmware.
#include <cstdint>

#include "slots/slot_context.h"

namespace vask {

void ScanSlots(SlotContext& slots);  // slots 1..7, then the client's slot again
std::uint16_t ReadModuleName(SlotContext& slots, int slot);      // 0, a library result, or 15
std::uint16_t ReadModuleFirmware(SlotContext& slots, int slot);  // 0 or the library result
void RefreshSlot(SlotContext& slots, int slot);  // name, firmware, then the client's slot again

}  // namespace vask
