#pragma once
// Everything a descriptor gives until its other end is closed (or a read fails).
#include <array>
#include <string>

#include "platform/descriptor_io.h"

namespace vask::test {

inline std::string ReadToEnd(int fd) {
  std::string bytes;
  std::array<char, 4096> buffer{};
  for (;;) {
    const Result<std::size_t> n = ReadSome(fd, buffer);
    if (!n || *n == 0) return bytes;
    bytes.append(buffer.data(), *n);
  }
}

}  // namespace vask::test
