// SlotIO.io of arbitrary contents and size: every slot operation reads within its record and
// gives a text without a line end; one write changes its own record and nothing else.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/fuzz_gateway.h"
#include "slots/slot_io_store.h"

namespace {

using vask::fuzz::Require;

std::string Bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ReadEverything(vask::SlotIoStore& store) {
  for (int slot = 0; slot < vask::slotCount; ++slot) {
    std::string text;
    std::uint16_t word = 0;
    store.ReadStoredModuleName(slot, text);
    store.ReadStoredFirmware(slot, word);
    store.ReadStoredChannelCount(slot, word);
    for (int n = 1; n <= vask::kMaxStoredChannel; ++n) {
      text.clear();
      store.ReadStoredChannelRecord(slot, n, text);
      Require(text.size() <= 31, "a text longer than its record");
      Require(text.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
              "a line end in a text", text);
      store.ReadStoredChannelStatus(slot, n, word);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static vask::fuzz::ScratchDir dir;
  const std::filesystem::path path = dir / "SlotIO.io";
  // The first two bytes choose the record written; the rest is the file.
  const int slot = data[0] % vask::slotCount;
  const int channel = 1 + data[1] % vask::kMaxStoredChannel;
  const std::string contents(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;

  vask::SlotIoStore store(path);
  ReadEverything(store);
  Require(Bytes(path) == contents, "a read changed the file");

  Require(store.WriteStoredChannelRecord(slot, channel, "$6!0") == 0, "the write failed");
  const std::size_t first = 3200 * static_cast<std::size_t>(slot) + 32 + 32 * channel;
  std::string expected = contents;
  if (expected.size() < first + 5) expected.resize(first + 5, '\0');  // writing extends it
  expected.replace(first, 5, "$6!0\r");
  Require(Bytes(path) == expected, "a write changed more than its record");
  return 0;
}
