#include "slots/text_fields.h"

#include <array>
#include <cstdint>

namespace vask {
namespace {

// The value of each byte as a hexadecimal digit in either case; -1 for any other byte. A table:
// the C library's isxdigit and toupper go through the locale for every byte.
constexpr std::array<std::int8_t, 256> kHexDigits = [] {
  std::array<std::int8_t, 256> digits{};
  digits.fill(-1);
  for (int i = 0; i < 10; ++i) digits['0' + i] = static_cast<std::int8_t>(i);
  for (int i = 0; i < 6; ++i) {
    digits['A' + i] = digits['a' + i] = static_cast<std::int8_t>(10 + i);
  }
  return digits;
}();

int HexDigit(char c) {
  return kHexDigits[static_cast<unsigned char>(c)];
}

}  // namespace

int HexDigitValue(char c) {
  const int code = static_cast<signed char>(c);
  return static_cast<std::int8_t>(code <= '9' ? code - 48 : code - 55);
}

std::optional<std::uint32_t> ReadHexField(std::string_view field) {
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  if (field.empty() || HexDigit(field.front()) < 0) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : field) {
    const int digit = HexDigit(c);
    if (digit < 0) break;
    value = value * 16 + static_cast<std::uint32_t>(digit);  // beyond 8 digits its low 32 bits
  }
  return value;
}

[[gnu::hot]] std::optional<std::uint64_t> HexDigitsAt(std::string_view text, std::size_t position,
                                                      std::size_t count) {
  if (position > text.size() || text.size() - position < count) return std::nullopt;
  // A byte that is no digit reads -1, whose sign survives the OR: checked once, at the end.
  std::uint64_t value = 0;
  int digits = 0;
  for (const char c : text.substr(position, count)) {
    const int digit = HexDigit(c);
    digits |= digit;
    value = value * 16 + static_cast<std::uint64_t>(digit);
  }
  if (digits < 0) return std::nullopt;
  return value;
}

std::uint32_t HexFieldAt(std::string_view text, std::size_t position, std::size_t count,
                         std::uint32_t fallback) {
  const std::string_view field = CopyField(text, position, count);
  // A field of digits only, the usual one, is read straight through; beyond 8 digits its low
  // 32 bits, as the general reader gives them.
  if (!field.empty()) {
    if (const std::optional<std::uint64_t> value = HexDigitsAt(field, 0, field.size())) {
      return static_cast<std::uint32_t>(*value);
    }
  }
  return ReadHexField(field).value_or(fallback);
}

}  // namespace vask
