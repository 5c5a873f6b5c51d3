#pragma once
// SlotIO.io: the stored configuration of the eight slots in fixed-size records. Every
// operation opens the existing file (read-only for a read, so that a file on a read-only medium
// can still be read; for update for a write), moves to one record, transfers and closes it;
// the file is never created, truncated or deleted here. A failed write tells its cause on
// standard error, once until a write succeeds again.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/failure_report.h"
#include "platform/result.h"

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
  // files serves the writes, and the reads too unless reads is given.
  SlotIoStore(std::filesystem::path path, RecordFileSystem& files,
              RecordFileSystem* reads = nullptr);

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
  Result<void> WriteAt(long offset, std::span<const char> bytes);
  int Stored(const Result<void>& written);  // the result code, the failure told

  std::filesystem::path path_;
  RecordFileSystem* files_;
  RecordFileSystem* reads_;
  FailureReport writeFailures_;
};

}  // namespace vask
