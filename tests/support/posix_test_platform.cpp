#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>

#include "platform/result.h"
#include "tests/support/test_platform.h"

namespace vask::test {

PipeEnds MakePipe(std::size_t capacity) {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  ::fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(capacity));
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

std::filesystem::path DeviceFile() {
  return "/dev/zero";
}

std::string NoSuchFolderText() {
  return ErrorText(ENOENT);
}

}  // namespace vask::test
