#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/line_writer.h"
#include "platform/regular_file.h"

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

Result<UniqueFd> OpenForAppending(const std::filesystem::path& path, unsigned mode) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode));
  if (!fd.Valid()) return SystemFailure(errno);
  return fd;
}

}  // namespace vask
