#pragma once
// How SlotIO.io is reached: an existing file opened for update, positioned, read and written.
// Tests put a double here that fails a chosen call.
#include <filesystem>
#include <memory>
#include <span>

#include "platform/unique_fd.h"

namespace vask {

class RecordFile {
 public:
  virtual ~RecordFile() = default;
  virtual bool Seek(long offset) = 0;                   // from the start of the file
  virtual long Read(std::span<char> bytes) = 0;         // count read, 0 at end, < 0 failed
  virtual long Write(std::span<const char> bytes) = 0;  // count written, < 0 failed
  virtual bool Flush() = 0;
};

class RecordFileSystem {
 public:
  virtual ~RecordFileSystem() = default;
  // The file for reading and writing, never created or truncated; none when it cannot be opened
  // or is not a regular file.
  virtual std::unique_ptr<RecordFile> OpenExisting(const std::filesystem::path& path) = 0;
};

// Read-only lets a tool show a file it may not change (the service's own, say); every write
// through it then fails.
enum class RecordAccess { kUpdate, kReadOnly };

class PosixRecordFileSystem final : public RecordFileSystem {
 public:
  explicit PosixRecordFileSystem(RecordAccess access = RecordAccess::kUpdate) : access_(access) {}
  std::unique_ptr<RecordFile> OpenExisting(const std::filesystem::path& path) override;

 private:
  RecordAccess access_;
};

}  // namespace vask
