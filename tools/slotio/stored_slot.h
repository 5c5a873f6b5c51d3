#pragma once
// What SlotIO.io keeps for one slot, read through the gateway's own store, and how vask-slotio
// shows it: a table for people, JSON for scripts.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "slots/slot_io_store.h"

namespace vask::tools {

struct StoredChannel {
  int channel = 0;
  std::string record;
  std::uint16_t status = 0;
};

struct StoredSlot {
  int slot = 0;
  std::string name;
  std::uint16_t firmware = 0;
  std::uint16_t channelCount = 0;  // as stored; only channels 1..98 have records
  std::vector<StoredChannel> channels;
};

// False when the file cannot be opened for update; the store's reads need that.
bool ReadStoredSlot(SlotIoStore& store, int slot, StoredSlot& out);

void PrintTable(const std::vector<StoredSlot>& slots, std::ostream& out);
// Texts are 8-bit: each byte becomes the code point of the same number, so nothing is lost.
void PrintJson(const std::filesystem::path& file, const std::vector<StoredSlot>& slots,
               std::ostream& out);

}  // namespace vask::tools
