#pragma once
// Everything a descriptor gives until its other end is closed (or a read fails).
#include <unistd.h>

#include <array>
#include <string>

namespace vask::test {

inline std::string ReadToEnd(int fd) {
  std::string bytes;
  std::array<char, 4096> buffer{};
  for (long n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
    bytes.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return bytes;
}

}  // namespace vask::test
