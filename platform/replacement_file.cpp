/*
 * Replaces a file by way of a temporary one in the same folder, which keeps the rename within one
 * file system. Begin creates it, Write fills it and Commit, called once after the last Write, puts
 * it in place. An object destroyed without a successful Commit removes its temporary file.
 */
#include "platform/replacement_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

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

  bool Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      // A write may take only part; the loop goes on with the rest.
      const long n = ::write(fd_.Get(), bytes.data(), bytes.size());
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  bool Commit() override {
    const bool flushed = ::fsync(fd_.Get()) == 0;
    fd_.Reset();
    // Renamed only once flushed, or a crash could leave the new name on incomplete contents.
    committed_ = flushed && ::rename(temporary_.c_str(), path_.c_str()) == 0;
    return committed_;
  }

 private:
  std::filesystem::path path_;
  std::string temporary_;
  UniqueFd fd_;
  bool committed_ = false;
};

}  // namespace

std::unique_ptr<ReplacementFile> PosixReplacementFileSystem::Begin(
    const std::filesystem::path& path) {
  std::string temporary = path.string() + ".XXXXXX";
  // mkstemp overwrites the X's in place, so temporary then holds the real name.
  UniqueFd fd(::mkstemp(temporary.data()));
  if (!fd.Valid()) return nullptr;
  ::fchmod(fd.Get(), 0644);  // mkstemp makes it private; the files replaced here are not secret
  return std::make_unique<PosixReplacementFile>(path, std::move(temporary), std::move(fd));
}

}  // namespace vask
