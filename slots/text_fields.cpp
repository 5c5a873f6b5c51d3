#include "slots/text_fields.h"

#include <cctype>
#include <cstdint>

namespace vask {

int HexDigitValue(char c) {
  const int code = static_cast<signed char>(c);
  return static_cast<std::int8_t>(code <= '9' ? code - 48 : code - 55);
}

std::string_view CopyField(std::string_view text, std::size_t position, std::size_t count) {
  if (position >= text.size()) return {};
  return text.substr(position, count);
}

std::optional<std::uint32_t> ReadHexField(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  std::optional<std::uint32_t> value;
  for (; i < field.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(field[i]);
    if (!std::isxdigit(c)) break;
    const std::uint32_t digit = std::isdigit(c) ? c - '0' : (std::toupper(c) - 'A' + 10);
    value = value.value_or(0) * 16 + digit;
  }
  return value;
}

std::uint32_t HexFieldAt(std::string_view text, std::size_t position, std::size_t count,
                         std::uint32_t fallback) {
  return ReadHexField(CopyField(text, position, count)).value_or(fallback);
}

}  // namespace vask
