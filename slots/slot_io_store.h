#pragma once
// SlotIO.io: the stored configuration of the eight slots in fixed-size records. Every
// operation opens the existing file for update, moves to one record, transfers and closes it;
// the file is never created, truncated or deleted here.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vask {

namespace store_result {
inline constexpr int kOk = 0;
inline constexpr int kFailed = -1;             // the file cannot be opened, positioned or written
inline constexpr int kTooLong = -3;            // a text of 32 or more characters: nothing written
inline constexpr int kChannelOutOfRange = -4;  // channel outside 1..98: it would hit another block
}  // namespace store_result

inline constexpr int kMaxStoredChannel = 98;  // the last channel whose records fit a slot's block
inline constexpr std::size_t kStoredTextMax = 31;  // a text record: 31 characters and its CR
inline constexpr long kSlotIoFileSize = 33600;  // holds every record of channels 1..98 of all slots

class RecordFileSystem;  // how the file is reached; a double can fail any call

class SlotIoStore {
 public:
  explicit SlotIoStore(std::filesystem::path path);
  SlotIoStore(std::filesystem::path path, RecordFileSystem& files);

  const std::filesystem::path& Path() const { return path_; }

  // Record operations: text records of 32 bytes from byte 0, word records of 2 bytes from
  // byte 30000. A read beyond the end of the file succeeds: a text leaves `text` as it was, a
  // word gives 0. A text ends before its first CR, LF or NUL.
  int WriteWordRecord(int record, std::uint16_t value);
  int ReadWordRecord(int record, std::uint16_t& value);
  int WriteTextRecord(int record, std::string_view text);
  int ReadTextRecord(int record, std::string& text);

  // Slot operations: slot 0..7 (else kFailed), channel n 1..98 (else kChannelOutOfRange); a
  // refused call touches nothing.
  int WriteStoredFirmware(int slot, std::uint16_t value);
  int ReadStoredFirmware(int slot, std::uint16_t& value);
  int WriteStoredChannelCount(int slot, std::uint16_t count);
  int ReadStoredChannelCount(int slot, std::uint16_t& count);
  int WriteStoredChannelStatus(int slot, int channel, std::uint16_t status);
  int ReadStoredChannelStatus(int slot, int channel, std::uint16_t& status);
  int WriteStoredModuleName(int slot, std::string_view text);
  int ReadStoredModuleName(int slot, std::string& text);
  int WriteStoredChannelRecord(int slot, int channel, std::string_view text);
  int ReadStoredChannelRecord(int slot, int channel, std::string& text);

 private:
  std::filesystem::path path_;
  RecordFileSystem* files_;
};

}  // namespace vask
