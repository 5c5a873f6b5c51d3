#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>

namespace vask {

Result<UniqueFd> OpenRegularFile(const std::filesystem::path& path, int flags) {
  UniqueFd fd(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC));
  if (!fd.Valid()) return SystemFailure(errno);
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) return SystemFailure(errno);
  if (!S_ISREG(info.st_mode)) return Failure{"not a regular file"};
  return fd;
}

Result<std::uint64_t> FileSize(const UniqueFd& file) {
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) return SystemFailure(errno);
  return static_cast<std::uint64_t>(info.st_size);
}

Result<std::string> ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes) {
  const Result<UniqueFd> fd = OpenRegularFile(path, O_RDONLY);
  if (!fd) return fd.ErrorCode() != 0 ? SystemFailure(fd.ErrorCode(), "cannot read") : fd.Why();
  std::string text;
  std::array<char, 4096> chunk{};
  // Read to the end rather than trusting the size: the file may grow while it is read.
  for (;;) {
    const long n = ::read(fd->Get(), chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SystemFailure(errno, "cannot read");
    if (n == 0) return text;
    if (text.size() + static_cast<std::size_t>(n) > maxBytes) {
      return Failure{"larger than " + std::to_string(maxBytes) + " bytes"};
    }
    text.append(chunk.data(), static_cast<std::size_t>(n));
  }
}

}  // namespace vask
