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

Result<UniqueFd> CreateNewFile(const std::filesystem::path& path, unsigned mode) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!fd.Valid()) return SystemFailure(errno);
  return fd;
}

// Opened without blocking, since a FIFO that nobody reads would hold the open for ever, and
// blocking again once it is known to be a file or a FIFO with a reader: its line writer waits
// in write(2) on a thread of its own.
Result<UniqueFd> OpenForAppending(const std::filesystem::path& path, unsigned mode) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, mode));
  if (!fd.Valid()) {
    if (errno == ENXIO) return Failure{"a FIFO that nobody reads", ENXIO};
    return SystemFailure(errno);
  }
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) return SystemFailure(errno);
  if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) {
    return Failure{"neither a regular file nor a FIFO"};
  }
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return SystemFailure(errno);
  }
  return fd;
}

}  // namespace vask
