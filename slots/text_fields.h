#pragma once
// Helpers that cut fixed fields out of requests and replies.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vask {

// Value of one hexadecimal digit: the code minus 48 up to "9", minus 55 above, as a signed 8-bit
// value; lower-case letters give 42 and more, characters below "0" less than 0, and 8-bit ones
// (taken as negative) wrap: 0x80 gives 80.
int HexDigitValue(char c);

// count characters of text from position (0 for the first), fewer when the text ends first.
inline std::string_view CopyField(std::string_view text, std::size_t position, std::size_t count) {
  if (position >= text.size()) return {};
  return {text.data() + position, std::min(count, text.size() - position)};
}

// The character at position, or NUL beyond the end: a missing character holds nothing.
inline char CharAt(std::string_view text, std::size_t position) {
  return position < text.size() ? text[position] : '\0';
}

// Reads an unsigned hexadecimal number (either case) as far as hex digits reach, after any
// leading blanks; none when the field holds no digit.
std::optional<std::uint32_t> ReadHexField(std::string_view field);

// The count characters at position read as one hexadecimal number (either case), its low 64
// bits; none when the text ends before them or one of them is no hex digit.
std::optional<std::uint64_t> HexDigitsAt(std::string_view text, std::size_t position,
                                         std::size_t count);

// The fixed field of count characters at position read as hexadecimal, as ReadHexField reads
// it; fallback when it holds no digit.
std::uint32_t HexFieldAt(std::string_view text, std::size_t position, std::size_t count,
                         std::uint32_t fallback = 0);

}  // namespace vask
