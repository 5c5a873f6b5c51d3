#pragma once
// How SlotIO.io is reached: an existing file opened for update, positioned, read and written.
// Tests put a double here that fails a chosen call.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>

#include "platform/result.h"
#include "platform/unique_fd.h"

namespace vask {

class RecordFile {
 public:
  virtual ~RecordFile() = default;
  virtual Result<void> Seek(long offset) = 0;                          // from the start of the file
  virtual Result<std::size_t> Read(std::span<char> bytes) = 0;         // count read, 0 at end
  virtual Result<std::size_t> Write(std::span<const char> bytes) = 0;  // count written
  virtual Result<void> Flush() = 0;
};

class RecordFileSystem {
 public:
  virtual ~RecordFileSystem() = default;
  // The file for reading and writing, never created or truncated; the failure says why it
  // cannot be opened or that it is not a regular file.
  virtual Result<std::unique_ptr<RecordFile>> OpenExisting(const std::filesystem::path& path) = 0;
};

// Read-only lets a tool show a file it may not change (the service's own, say); every write
// through it then fails.
enum class RecordAccess { kUpdate, kReadOnly };

class SystemRecordFileSystem final : public RecordFileSystem {
 public:
  explicit SystemRecordFileSystem(RecordAccess access = RecordAccess::kUpdate) : access_(access) {}
  Result<std::unique_ptr<RecordFile>> OpenExisting(const std::filesystem::path& path) override;

 private:
  RecordAccess access_;
};

}  // namespace vask
