#include "slots/text_fields.h"

#include <cstdint>

namespace vask {
namespace {

// The value of a hexadecimal digit in either case; -1 for any other byte. Plain comparisons:
// the C library's isxdigit and toupper go through the locale for every byte.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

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
    const int digit = HexDigit(field[i]);
    if (digit < 0) break;
    value = value.value_or(0) * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

std::uint32_t HexFieldAt(std::string_view text, std::size_t position, std::size_t count,
                         std::uint32_t fallback) {
  return ReadHexField(CopyField(text, position, count)).value_or(fallback);
}

}  // namespace vask
