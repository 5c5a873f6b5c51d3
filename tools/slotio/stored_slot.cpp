/*
 * Reads one slot's stored values into a StoredSlot and prints a list of them as a table or as
 * JSON. ReadStoredSlot takes the stored channel count as the guide to how many channel records to
 * fetch, and both printers work only on the structs it filled, without going back to the store.
 */
#include "tools/slotio/stored_slot.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>

#include "platform/printable.h"

namespace vask::tools {
namespace {

// JSON text must be UTF-8, so the 8-bit texts are converted first: the byte 0xE9 becomes U+00E9,
// two bytes in the output.
nlohmann::json SlotJson(const StoredSlot& slot) {
  nlohmann::json channels = nlohmann::json::array();
  for (const StoredChannel& c : slot.channels) {
    channels.push_back(
        {{"channel", c.channel}, {"record", Latin1ToUtf8(c.record)}, {"status", c.status}});
  }
  return {{"slot", slot.slot},
          {"name", Latin1ToUtf8(slot.name)},
          {"firmware", slot.firmware},
          {"channelCount", slot.channelCount},
          {"channels", channels}};
}

}  // namespace

bool ReadStoredSlot(SlotIoStore& store, int slot, StoredSlot& out) {
  out = StoredSlot{};
  out.slot = slot;
  // The result of this first read alone decides between success and failure.
  if (store.ReadStoredModuleName(slot, out.name) != store_result::kOk) return false;
  store.ReadStoredFirmware(slot, out.firmware);
  store.ReadStoredChannelCount(slot, out.channelCount);
  // The stored count may exceed the records there are. With 200 stored, channels 1 to 98 are read
  // while channelCount stays 200, which makes PrintTable add its note.
  const int listed = std::min<int>(out.channelCount, kMaxStoredChannel);
  for (int n = 1; n <= listed; ++n) {
    StoredChannel channel;
    channel.channel = n;
    store.ReadStoredChannelRecord(slot, n, channel.record);
    store.ReadStoredChannelStatus(slot, n, channel.status);
    out.channels.push_back(std::move(channel));
  }
  return true;
}

void PrintTable(const std::vector<StoredSlot>& slots, std::ostream& out) {
  for (const StoredSlot& s : slots) {
    // Only the numbers are formatted into the fixed buffer; the name is streamed after it, so its
    // length cannot cut the line short.
    char head[96];
    std::snprintf(head, sizeof head, "slot %d  firmware 0x%04X  channels %u  name ", s.slot,
                  s.firmware, s.channelCount);
    out << head << '"' << Printable(s.name) << "\"\n";
    if (s.channelCount > kMaxStoredChannel) {
      out << "  (only channels 1.." << kMaxStoredChannel << " have records)\n";
    }
    for (const StoredChannel& c : s.channels) {
      char row[48];
      std::snprintf(row, sizeof row, "  channel %2d  status %3u  record ", c.channel, c.status);
      out << row << '"' << Printable(c.record) << "\"\n";
    }
  }
}

void PrintJson(const std::filesystem::path& file, const std::vector<StoredSlot>& slots,
               std::ostream& out) {
  nlohmann::json all = nlohmann::json::array();
  for (const StoredSlot& s : slots) all.push_back(SlotJson(s));
  const nlohmann::json document = {{"file", file.string()}, {"slots", all}};
  // a path that is not UTF-8 must not end the dump
  out << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

}  // namespace vask::tools
