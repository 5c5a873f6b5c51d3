#include "slots/slot_io_store.h"

#include <array>
#include <memory>
#include <string>

#include "platform/record_file.h"
#include "state/slot_table.h"

namespace vask {
namespace {

// The layout of SlotIO.io, in one place.
// clang-format off
constexpr long kTextRecordSize = 32;
constexpr long kWordAreaStart = 30000;
constexpr std::array<int, 8> slotRecordBase = {0, 100, 200, 300, 400, 500, 600, 700};

long TextRecordOffset(int record) { return kTextRecordSize * record; }
long WordRecordOffset(int record) { return kWordAreaStart + 2L * record; }

int SlotBase(int slot) { return slotRecordBase[SlotIndex(slot)]; }
int StoredNameRecord(int slot) { return SlotBase(slot); }                        // text
int ChannelRecord(int slot, int n) { return SlotBase(slot) + 1 + n; }            // text
int StoredFirmwareRecord(int slot) { return SlotBase(slot); }                    // word
int StoredCountRecord(int slot) { return SlotBase(slot) + 1000; }                // word
int ChannelStatusRecord(int slot, int n) { return SlotBase(slot) + 1001 + n; }   // word

bool ChannelFits(int n) { return n >= 1 && n <= kMaxStoredChannel; }
// clang-format on

// Why a slot operation may not touch the file, or kOk: a slot outside 0..7 has no block at all,
// a channel outside 1..98 would reach into a neighbour's block.
int Refusal(int slot, int channel = 1) {
  if (!IsSlot(slot)) return store_result::kFailed;
  if (!ChannelFits(channel)) return store_result::kChannelOutOfRange;
  return store_result::kOk;
}

SystemRecordFileSystem& DefaultFiles() {
  static SystemRecordFileSystem files;
  return files;
}

SystemRecordFileSystem& DefaultReads() {
  static SystemRecordFileSystem files(RecordAccess::kReadOnly);
  return files;
}

}  // namespace

SlotIoStore::SlotIoStore(std::filesystem::path path)
    : SlotIoStore(std::move(path), DefaultFiles(), &DefaultReads()) {}
SlotIoStore::SlotIoStore(std::filesystem::path path, RecordFileSystem& files,
                         RecordFileSystem* reads)
    : path_(std::move(path)),
      files_(&files),
      reads_(reads != nullptr ? reads : &files),
      writeFailures_("cannot write SlotIO.io " + path_.string()) {}

Result<void> SlotIoStore::WriteAt(long offset, std::span<const char> bytes) {
  auto file = files_->OpenExisting(path_);
  if (!file) return file.Why();
  if (Result<void> at = (*file)->Seek(offset); !at) return at;
  const Result<std::size_t> written = (*file)->Write(bytes);
  if (!written) return written.Why();
  if (*written != bytes.size()) {
    return Failure{"only " + std::to_string(*written) + " of " + std::to_string(bytes.size()) +
                   " bytes written"};
  }
  return (*file)->Flush();
}

// The client's answer is one code (5016); the operator reads the cause on standard error.
int SlotIoStore::Stored(const Result<void>& written) {
  if (!written) {
    writeFailures_.Failed(written.Error());
    return store_result::kFailed;
  }
  writeFailures_.Succeeded();
  return store_result::kOk;
}

int SlotIoStore::WriteWordRecord(int record, std::uint16_t value) {
  const std::array<char, 2> bytes = {static_cast<char>(value & 0xFF),
                                     static_cast<char>(value >> 8)};
  return Stored(WriteAt(WordRecordOffset(record), bytes));
}

int SlotIoStore::ReadWordRecord(int record, std::uint16_t& value) {
  auto file = reads_->OpenExisting(path_);
  if (!file || !(*file)->Seek(WordRecordOffset(record))) return store_result::kFailed;
  std::array<char, 2> bytes{};  // what lies beyond the end of the file reads as 0
  (*file)->Read(bytes);
  value = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) |
                                     static_cast<unsigned char>(bytes[1]) << 8);
  return store_result::kOk;
}

int SlotIoStore::WriteTextRecord(int record, std::string_view text) {
  if (text.size() > kStoredTextMax) {
    // A file that cannot be opened answers first, as it does for every other write.
    return files_->OpenExisting(path_) ? store_result::kTooLong : store_result::kFailed;
  }
  std::array<char, kTextRecordSize> bytes{};
  text.copy(bytes.data(), text.size());
  bytes[text.size()] = '\r';  // the bytes after the CR keep their old contents
  return Stored(
      WriteAt(TextRecordOffset(record), std::span<const char>(bytes.data(), text.size() + 1)));
}

int SlotIoStore::ReadTextRecord(int record, std::string& text) {
  auto file = reads_->OpenExisting(path_);
  if (!file || !(*file)->Seek(TextRecordOffset(record))) return store_result::kFailed;
  std::array<char, kStoredTextMax> bytes{};
  const Result<std::size_t> count = (*file)->Read(bytes);
  // At or beyond the end, or unreadable: the caller's text stays.
  if (!count || *count == 0) return store_result::kOk;
  // The text ends before its first CR, LF or NUL: a record written elsewhere with a line end in
  // it must not carry that line end into a reply.
  const std::string_view line(bytes.data(), *count);
  text.assign(line.substr(0, line.find_first_of(std::string_view("\r\n\0", 3))));
  return store_result::kOk;
}

int SlotIoStore::WriteStoredFirmware(int slot, std::uint16_t value) {
  if (const int refusal = Refusal(slot)) return refusal;
  return WriteWordRecord(StoredFirmwareRecord(slot), value);
}
int SlotIoStore::ReadStoredFirmware(int slot, std::uint16_t& value) {
  if (const int refusal = Refusal(slot)) return refusal;
  return ReadWordRecord(StoredFirmwareRecord(slot), value);
}
int SlotIoStore::WriteStoredChannelCount(int slot, std::uint16_t count) {
  if (const int refusal = Refusal(slot)) return refusal;
  return WriteWordRecord(StoredCountRecord(slot), count);
}
int SlotIoStore::ReadStoredChannelCount(int slot, std::uint16_t& count) {
  if (const int refusal = Refusal(slot)) return refusal;
  return ReadWordRecord(StoredCountRecord(slot), count);
}
int SlotIoStore::WriteStoredChannelStatus(int slot, int channel, std::uint16_t status) {
  if (const int refusal = Refusal(slot, channel)) return refusal;
  return WriteWordRecord(ChannelStatusRecord(slot, channel), status);
}
int SlotIoStore::ReadStoredChannelStatus(int slot, int channel, std::uint16_t& status) {
  if (const int refusal = Refusal(slot, channel)) return refusal;
  return ReadWordRecord(ChannelStatusRecord(slot, channel), status);
}
int SlotIoStore::WriteStoredModuleName(int slot, std::string_view text) {
  if (const int refusal = Refusal(slot)) return refusal;
  return WriteTextRecord(StoredNameRecord(slot), text);
}
int SlotIoStore::ReadStoredModuleName(int slot, std::string& text) {
  if (const int refusal = Refusal(slot)) return refusal;
  return ReadTextRecord(StoredNameRecord(slot), text);
}
int SlotIoStore::WriteStoredChannelRecord(int slot, int channel, std::string_view text) {
  if (const int refusal = Refusal(slot, channel)) return refusal;
  return WriteTextRecord(ChannelRecord(slot, channel), text);
}
int SlotIoStore::ReadStoredChannelRecord(int slot, int channel, std::string& text) {
  if (const int refusal = Refusal(slot, channel)) return refusal;
  return ReadTextRecord(ChannelRecord(slot, channel), text);
}

}  // namespace vask
