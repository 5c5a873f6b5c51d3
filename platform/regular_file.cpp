#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace vask {

UniqueFd OpenRegularFile(const std::filesystem::path& path, int flags) {
  UniqueFd fd(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC));
  if (!fd.Valid()) return fd;
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) return UniqueFd();
  if (!S_ISREG(info.st_mode)) {
    errno = EINVAL;
    return UniqueFd();
  }
  return fd;
}

FileText ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes) {
  const UniqueFd fd = OpenRegularFile(path, O_RDONLY);
  if (!fd.Valid()) {
    if (errno == EINVAL) return {std::nullopt, "not a regular file"};
    return {std::nullopt, std::string("cannot read: ") + std::strerror(errno)};
  }
  std::string text;
  std::array<char, 4096> chunk{};
  // Read to the end rather than trusting the size: the file may grow while it is read.
  for (;;) {
    const long n = ::read(fd.Get(), chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {std::nullopt, std::string("cannot read: ") + std::strerror(errno)};
    if (n == 0) return {std::move(text), {}};
    if (text.size() + static_cast<std::size_t>(n) > maxBytes) {
      return {std::nullopt, "larger than " + std::to_string(maxBytes) + " bytes"};
    }
    text.append(chunk.data(), static_cast<std::size_t>(n));
  }
}

}  // namespace vask
