#include "platform/record_file.h"

#include <fcntl.h>

#include "platform/descriptor_io.h"
#include "platform/regular_file.h"

namespace vask {
namespace {

class DescriptorRecordFile final : public RecordFile {
 public:
  explicit DescriptorRecordFile(UniqueFd fd) : fd_(std::move(fd)) {}
  Result<void> Seek(long offset) override { return SeekTo(fd_.Get(), offset); }
  Result<std::size_t> Read(std::span<char> bytes) override { return ReadSome(fd_.Get(), bytes); }
  Result<std::size_t> Write(std::span<const char> bytes) override {
    return WriteSome(fd_.Get(), bytes);
  }
  // A write leaves nothing buffered in the process: the bytes are the system's already.
  Result<void> Flush() override { return {}; }

 private:
  UniqueFd fd_;
};

}  // namespace

Result<std::unique_ptr<RecordFile>> SystemRecordFileSystem::OpenExisting(
    const std::filesystem::path& path) {
  const int mode = access_ == RecordAccess::kReadOnly ? O_RDONLY : O_RDWR;
  // No O_CREAT: never made here. A FIFO, device or folder in its place is refused unopened.
  Result<UniqueFd> fd = OpenRegularFile(path, mode);
  if (!fd) return fd.Why();
  return std::make_unique<DescriptorRecordFile>(std::move(*fd));
}

}  // namespace vask
