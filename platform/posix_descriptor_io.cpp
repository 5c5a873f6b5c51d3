/*
 * Single system calls on a descriptor, with errno turned into a failure; a read or write that a
 * signal interrupts is made again.
 */
#include <unistd.h>

#include <cerrno>

#include "platform/descriptor_io.h"

namespace vask {

Result<std::size_t> ReadSome(int fd, std::span<char> bytes) {
  for (;;) {
    const ssize_t n = ::read(fd, bytes.data(), bytes.size());
    // Zero is a success too, and the count may be less than the span's size.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return SystemFailure(errno);
  }
}

Result<std::size_t> WriteSome(int fd, std::span<const char> bytes) {
  for (;;) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return SystemFailure(errno);
  }
}

bool IsTerminal(int fd) {
  return ::isatty(fd) == 1;
}

Result<void> SeekTo(int fd, std::int64_t offset) {
  const off_t at = ::lseek(fd, static_cast<off_t>(offset), SEEK_SET);
  if (at < 0) return SystemFailure(errno);
  if (at != offset) return Failure{"positioned elsewhere"};
  return {};
}

}  // namespace vask
