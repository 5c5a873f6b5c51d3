#pragma once
// The modules' checksum: the sum of a text's bytes, modulo 256. The wire framing appends it and
// the channel download checks each record against it.
#include <cstdint>
#include <string_view>

namespace vask {

inline std::uint8_t ByteSum(std::string_view text) {
  unsigned sum = 0;
  for (const char c : text) sum += static_cast<unsigned char>(c);
  return static_cast<std::uint8_t>(sum & 0xFF);
}

}  // namespace vask
