#include "platform/record_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/regular_file.h"

namespace vask {
namespace {

Result<std::size_t> Count(ssize_t n) {
  if (n < 0) return SystemFailure(errno);
  return static_cast<std::size_t>(n);
}

class PosixRecordFile final : public RecordFile {
 public:
  explicit PosixRecordFile(UniqueFd fd) : fd_(std::move(fd)) {}
  Result<void> Seek(long offset) override {
    const off_t at = ::lseek(fd_.Get(), offset, SEEK_SET);
    if (at < 0) return SystemFailure(errno);
    if (at != offset) return Failure{"positioned elsewhere"};
    return {};
  }
  Result<std::size_t> Read(std::span<char> bytes) override {
    return Count(::read(fd_.Get(), bytes.data(), bytes.size()));
  }
  Result<std::size_t> Write(std::span<const char> bytes) override {
    return Count(::write(fd_.Get(), bytes.data(), bytes.size()));
  }
  // write() leaves nothing buffered in the process: the bytes are the kernel's already.
  Result<void> Flush() override { return {}; }

 private:
  UniqueFd fd_;
};

}  // namespace

Result<std::unique_ptr<RecordFile>> PosixRecordFileSystem::OpenExisting(
    const std::filesystem::path& path) {
  const int mode = access_ == RecordAccess::kReadOnly ? O_RDONLY : O_RDWR;
  // No O_CREAT: never made here. A FIFO, device or folder in its place is refused unopened.
  Result<UniqueFd> fd = OpenRegularFile(path, mode);
  if (!fd) return fd.Why();
  return std::make_unique<PosixRecordFile>(std::move(*fd));
}

}  // namespace vask
