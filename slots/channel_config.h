#pragma once
// Replaying a slot's stored channel configuration to its module.
#include <cstddef>
#include <optional>
#include <string>

#include "slots/slot_context.h"

namespace vask {

// A stored channel record holds at least its first character, the reply lead and its last one.
inline constexpr std::size_t kMinRecordLength = 3;

inline constexpr int kReportFlag = 1;  // send the slot report
inline constexpr int kSilentAfterDownload = 0x55AA;

// Refreshes the slot, replays its stored channel records unless its configState is 6 or 7,
// and selects autoConfigSlot at the end. With reply flag 1 it gives the slot report (without
// CR) for the caller to send; with any other flag nothing.
std::optional<std::string> ConfigureSlotChannels(SlotContext& slots, int slot, int replyFlag);

}  // namespace vask
