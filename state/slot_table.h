#pragma once
// What is known of the module in each of the eight slots, and the AutoConfig poll. The slot
// selection has an owner of its own (slots/slot_selection.h).
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "state/shared_text.h"

namespace vask {

inline constexpr int slotCount = 8;
inline constexpr std::size_t kFieldTextMax = 31;  // name and firmware fields: 31 chars + NUL

inline constexpr char kSlotAnswered = '0';
inline constexpr char kSlotSilent = 'F';

// configState values.
inline constexpr std::uint8_t kConfigDone = 0;
inline constexpr std::uint8_t kConfigFailed = 3;   // a channel of the last run failed
inline constexpr std::uint8_t kConfigStartup = 6;  // set for every slot at start; runs skip it
inline constexpr std::uint8_t kConfigSkipped = 7;  // runs skip it too

// channelStatus values.
inline constexpr std::uint8_t kChannelOk = 0;
inline constexpr std::uint8_t kChannelRefused = 1;       // the module answered with "?"
inline constexpr std::uint8_t kChannelIncomplete = 2;    // library result 15
inline constexpr std::uint8_t kChannelBadReplyLead = 4;  // download: next-to-last not ! or >
inline constexpr std::uint8_t kChannelNoReply = 5;       // result 7, no record, or bad checksum
inline constexpr std::uint8_t kChannelBadLength = 6;     // result 8, or declared length mismatch

struct SlotTable {
  std::array<std::uint8_t, slotCount> moduleId{};  // 0 none, 255 slot 0 or hidden
  std::array<char, slotCount> slotState{};         // '0' answered, 'F' not, NUL never queried
  std::array<SharedText, slotCount> moduleName;    // read by the UI thread
  std::array<std::string, slotCount> firmwareText;
  std::array<std::uint16_t, slotCount> firmwareVersion{};
  std::array<std::uint8_t, slotCount> configState{};
  std::array<std::uint8_t, slotCount> downloadMode{};
  std::array<std::uint16_t, slotCount> channelCount{};
  std::array<std::array<std::uint8_t, 256>, slotCount> channelStatus{};
  std::int32_t channelCursor = 0;  // one cursor for all slots: the next downloaded channel

  std::atomic<std::int32_t> autoConfigSlot{0};
  std::atomic<std::uint8_t> autoConfigEnabled{0};
};

inline bool IsSlot(int slot) {
  return slot >= 0 && slot < slotCount;
}
inline std::size_t SlotIndex(int slot) {
  return static_cast<std::size_t>(slot);
}

}  // namespace vask
