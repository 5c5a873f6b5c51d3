#include "platform/ipv4.h"

#include <charconv>

namespace vask {

std::string Ipv4Text(std::uint32_t ipv4HostOrder) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!text.empty()) text += '.';
    text += std::to_string((ipv4HostOrder >> shift) & 0xFF);
  }
  return text;
}

std::optional<std::uint32_t> ParseIpv4(std::string_view text) {
  std::uint32_t address = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (!text.starts_with('.')) return std::nullopt;
      text.remove_prefix(1);
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    const auto digits = static_cast<std::size_t>(end - text.data());
    if (error != std::errc() || digits == 0 || digits > 3 || value > 255) return std::nullopt;
    // A lone 0 passes but 010 does not, since some parsers would read it as octal 8.
    if (digits > 1 && text.front() == '0') return std::nullopt;
    address = (address << 8) | value;
    text.remove_prefix(digits);
  }
  // Anything after the fourth part, as in 1.2.3.4.5 or a trailing space, makes the whole text
  // invalid.
  if (!text.empty()) return std::nullopt;
  return address;
}

}  // namespace vask
