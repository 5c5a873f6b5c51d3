#include "platform/record_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/regular_file.h"

namespace vask {
namespace {

class PosixRecordFile final : public RecordFile {
 public:
  explicit PosixRecordFile(UniqueFd fd) : fd_(std::move(fd)) {}
  bool Seek(long offset) override { return ::lseek(fd_.Get(), offset, SEEK_SET) == offset; }
  long Read(std::span<char> bytes) override {
    return ::read(fd_.Get(), bytes.data(), bytes.size());
  }
  long Write(std::span<const char> bytes) override {
    return ::write(fd_.Get(), bytes.data(), bytes.size());
  }
  // write() leaves nothing buffered in the process: the bytes are the kernel's already.
  bool Flush() override { return true; }

 private:
  UniqueFd fd_;
};

}  // namespace

std::unique_ptr<RecordFile> PosixRecordFileSystem::OpenExisting(const std::filesystem::path& path) {
  const int mode = access_ == RecordAccess::kReadOnly ? O_RDONLY : O_RDWR;
  // No O_CREAT: never made here. A FIFO, device or folder in its place is refused unopened.
  UniqueFd fd = OpenRegularFile(path, mode);
  if (!fd.Valid()) return nullptr;
  return std::make_unique<PosixRecordFile>(std::move(fd));
}

}  // namespace vask
