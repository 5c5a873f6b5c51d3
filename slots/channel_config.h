#pragma once
// Replaying a slot's stored channel configuration to its module.
#include <cstddef>
#include <optional>
#include <string>

#include "slots/slot_context.h"

namespace vask {

// A stored channel record holds at least its first character, the reply lead and its last one.
inline constexpr std::size_t kMinRecordLength = 3;

// Whether a run gives the slot report: ~01AU asks for it; AutoConfig and the end of a
// download do not.
enum class ReportChoice { kGive, kNone };

// Refreshes the slot, replays its stored channel records unless its configState is 6 or 7,
// and selects the client's slot again at the end. With ReportChoice::kGive it gives the slot report
// (without CR) for the caller to send.
std::optional<std::string> ConfigureSlotChannels(SlotContext& slots, int slot, ReportChoice report);

}  // namespace vask
