#include "slots/channel_config.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "slots/slot_scan.h"
#include "slots/text_fields.h"

namespace vask {
namespace {

constexpr std::uint16_t kChannelTimeoutMs = 100;

bool IsSkipped(std::uint8_t configState) {
  return configState == kConfigStartup || configState == kConfigSkipped;
}

// A count beyond the file's end reads as 0; one above 98 keeps the channels that have records.
std::uint16_t StoredChannelCount(SlotContext& slots, int slot) {
  std::uint16_t count = 0;  // stays 0 when the file cannot be opened
  slots.store.ReadStoredChannelCount(slot, count);
  return count > kMaxStoredChannel ? static_cast<std::uint16_t>(kMaxStoredChannel) : count;
}

// The record's first character, the backplane address "00", and its characters up to the last
// two (the expected reply lead and the record's last character stay behind): $6!0 gives $006.
std::string ChannelCommand(std::string_view record) {
  std::string command(1, record.front());
  command += "00";
  command += CopyField(record, 1, record.size() - kMinRecordLength);
  return command;
}

// The new status of a channel after its exchange; results without a status of their own keep
// the old one.
std::uint8_t StatusAfter(BusResult result, std::string_view reply, std::uint8_t previous) {
  switch (result) {
    case bus_result::kOk:
      return CharAt(reply, 0) == '?' ? kChannelRefused : kChannelOk;
    case bus_result::kNoReply:
      return kChannelNoReply;
    case bus_result::kBadChecksum:
      return kChannelBadLength;
    case bus_result::kIncomplete:
      return kChannelIncomplete;
    default:
      return previous;
  }
}

// Sends channel n's stored record to the module and keeps its status in memory and in the file.
void ReplayChannel(SlotContext& slots, int slot, int channel) {
  const std::size_t i = SlotIndex(slot);
  std::uint8_t& status = slots.table.channelStatus[i][static_cast<std::size_t>(channel)];
  std::uint8_t& configState = slots.table.configState[i];
  std::string record;  // cleared: a missing record or file reads as empty
  slots.store.ReadStoredChannelRecord(slot, channel, record);
  if (record.size() < kMinRecordLength) {
    status = kChannelNoReply;
    configState = kConfigFailed;
  } else {
    std::array<char, 128> reply{};
    const BusResult result =
        Exchange(slots.bus, slots.Port(), ChannelCommand(record), reply, kChannelTimeoutMs);
    configState = kConfigDone;
    status = StatusAfter(result, std::string_view(reply.data()), status);
    if (status != kChannelOk) configState = kConfigFailed;
  }
  slots.store.WriteStoredChannelStatus(slot, channel, status);
}

std::string SkippedReport(int slot) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), ">%01X00", static_cast<unsigned>(slot));
  return text.data();
}

// ">", the slot, the channel count, then one status digit per channel.
std::string SlotReport(const SlotTable& table, int slot) {
  const std::size_t i = SlotIndex(slot);
  std::array<char, 8> piece{};
  std::snprintf(piece.data(), piece.size(), ">%01X%02X", static_cast<unsigned>(slot),
                static_cast<unsigned>(table.channelCount[i]));
  std::string report = piece.data();
  for (std::size_t n = 1; n <= table.channelCount[i]; ++n) {
    std::snprintf(piece.data(), piece.size(), "%01X",
                  static_cast<unsigned>(table.channelStatus[i][n]));
    report += piece.data();
  }
  return report;
}

}  // namespace

std::optional<std::string> ConfigureSlotChannels(SlotContext& slots, int slot,
                                                 ReportChoice reportChoice) {
  if (!IsSlot(slot)) return std::nullopt;
  const bool wantsReport = reportChoice == ReportChoice::kGive;
  std::optional<std::string> report;
  slots.selection.Probe(slot);
  RefreshSlot(slots, slot);
  const std::size_t i = SlotIndex(slot);
  if (IsSkipped(slots.table.configState[i])) {
    if (wantsReport) report = SkippedReport(slot);
  } else {
    slots.table.channelCount[i] = StoredChannelCount(slots, slot);
    slots.selection.Probe(slot);  // the refresh went back to the client's slot
    for (int n = 1; n <= slots.table.channelCount[i]; ++n) ReplayChannel(slots, slot, n);
    if (wantsReport) report = SlotReport(slots.table, slot);
  }
  // The client's selection again: its next forwarded command must reach the module it chose.
  slots.selection.ReturnToClientSlot();
  return report;
}

}  // namespace vask
