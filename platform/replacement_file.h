#pragma once
// How a small file is replaced whole: the new contents go to a temporary file beside it, reach
// the disk and take its place in one rename, so that a reader finds the old file or the new one,
// never a part of either. Tests put a double here that fails a write half-way, as a crash would.
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/result.h"

namespace vask {

// The temporary file of one replacement; it is removed again unless Commit put it in place.
class ReplacementFile {
 public:
  virtual ~ReplacementFile() = default;
  virtual Result<void> Write(std::string_view bytes) = 0;  // all of them, or the failure
  // Flushes the file to the disk and renames it over the path; on failure the old file stays.
  virtual Result<void> Commit() = 0;
};

class ReplacementFileSystem {
 public:
  virtual ~ReplacementFileSystem() = default;
  // The temporary file beside path; the failure when its folder takes no new file.
  virtual Result<std::unique_ptr<ReplacementFile>> Begin(const std::filesystem::path& path) = 0;
};

// Success when the folder of path may take the temporary file of a replacement; the system's
// reason when not. A look ahead, for start-up's report: Begin answers for itself.
Result<void> CanReplace(const std::filesystem::path& path);

// The platform's files: a temporary beside the file, flushed and renamed over it (rename on
// POSIX, MoveFileExW on Windows).
class SystemReplacementFileSystem final : public ReplacementFileSystem {
 public:
  Result<std::unique_ptr<ReplacementFile>> Begin(const std::filesystem::path& path) override;
};

}  // namespace vask
