/*
 * Replaces a file by filling a temporary one in the same folder and renaming it over the path, so
 * that whoever opens the path finds the old content or the new. Commit flushes, closes and renames
 * in that order, and an object that ends without a successful Commit deletes its temporary file.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/descriptor_io.h"
#include "platform/replacement_file.h"
#include "platform/unique_fd.h"

namespace vask {
namespace {

class PosixReplacementFile final : public ReplacementFile {
 public:
  PosixReplacementFile(std::filesystem::path path, std::string temporary, UniqueFd fd)
      : path_(std::move(path)), temporary_(std::move(temporary)), fd_(std::move(fd)) {}
  PosixReplacementFile(const PosixReplacementFile&) = delete;
  PosixReplacementFile& operator=(const PosixReplacementFile&) = delete;
  ~PosixReplacementFile() override {
    if (!committed_) ::unlink(temporary_.c_str());
  }

  Result<void> Write(std::string_view bytes) override {
    if (Result<void> written = WriteAll(fd_.Get(), bytes); !written) {
      return Prefixed("cannot write", written.Why());
    }
    return {};
  }

  Result<void> Commit() override {
    const bool flushed = ::fsync(fd_.Get()) == 0;
    // Saved at once, since closing the descriptor may change errno before the failure is built.
    const int flushError = errno;
    fd_.Reset();
    if (!flushed) return SystemFailure(flushError, "cannot flush");
    if (::rename(temporary_.c_str(), path_.c_str()) != 0)
      return SystemFailure(errno, "cannot rename");
    committed_ = true;
    return {};
  }

 private:
  std::filesystem::path path_;
  std::string temporary_;
  UniqueFd fd_;
  bool committed_ = false;
};

}  // namespace

Result<void> CanReplace(const std::filesystem::path& path) {
  // A bare name such as "a.json" has no parent, so the current folder is tested: the rename needs
  // write access to the folder, not to the file.
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  if (::access(folder.c_str(), W_OK) != 0) return SystemFailure(errno);
  return {};
}

Result<std::unique_ptr<ReplacementFile>> SystemReplacementFileSystem::Begin(
    const std::filesystem::path& path) {
  // mkstemp overwrites the six X's in place, so this string then holds the real name.
  std::string temporary = path.string() + ".XXXXXX";
  UniqueFd fd(::mkstemp(temporary.data()));
  if (!fd.Valid()) return SystemFailure(errno, "cannot make a file beside it");
  ::fchmod(fd.Get(), 0644);  // mkstemp makes it private; the files replaced here are not secret
  return std::make_unique<PosixReplacementFile>(path, std::move(temporary), std::move(fd));
}

}  // namespace vask
