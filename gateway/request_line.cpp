#include "gateway/request_line.h"

#include <algorithm>

namespace vask {

std::optional<std::string_view> RequestLine(std::string_view received) {
  const std::size_t end = received.find('\r');
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view line = received.substr(0, end);
  return line.substr(0, line.find('\0'));
}

bool IsServableLine(std::string_view line) {
  return line.size() <= kMaxLineLength && std::none_of(line.begin(), line.end(), [](char c) {
           return static_cast<unsigned char>(c) < 0x20;
         });
}

}  // namespace vask
