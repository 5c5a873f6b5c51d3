#include "platform/regular_file.h"

#include <fcntl.h>

#include <array>

#include "platform/descriptor_io.h"

namespace vask {

Result<std::string> ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes) {
  const Result<UniqueFd> fd = OpenRegularFile(path, O_RDONLY);
  if (!fd) return fd.ErrorCode() != 0 ? Prefixed("cannot read", fd.Why()) : fd.Why();
  std::string text;
  std::array<char, 4096> chunk{};
  // Read to the end rather than trusting the size: the file may grow while it is read.
  for (;;) {
    const Result<std::size_t> n = ReadSome(fd->Get(), chunk);
    if (!n) return Prefixed("cannot read", n.Why());
    if (*n == 0) return text;
    if (text.size() + *n > maxBytes) {
      return Failure{"larger than " + std::to_string(maxBytes) + " bytes"};
    }
    text.append(chunk.data(), *n);
  }
}

}  // namespace vask
