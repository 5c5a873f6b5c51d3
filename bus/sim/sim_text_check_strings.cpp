// TOML's strings: basic ("...", with escapes), literal ('...', without), and the multi-line
// form of each ("""...""", '''...''').
#include "bus/sim/sim_text_check_cursor.h"

namespace vask::sim {
namespace {

constexpr std::string_view kEscapes =
    R"('\' must begin an escape: \b \t \n \f \r \" \\ \uXXXX or \UXXXXXXXX)";

// Tab and the printable characters; a byte from 0x80 on belongs to a sequence the UTF-8 check
// has already found well formed.
bool IsStringCharacter(unsigned char c) {
  return c == '\t' || (c >= 0x20 && c != 0x7F);
}

int HexValue(unsigned char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The digits of \uXXXX or \UXXXXXXXX, which must name a Unicode scalar value.
bool ScanUnicodeEscape(TextCursor& text, int digits) {
  std::uint32_t value = 0;
  for (int i = 0; i < digits; ++i) {
    const int digit = HexValue(text.Peek());
    if (digit < 0) return text.Fail(std::string(kEscapes));
    value = value * 16 + static_cast<std::uint32_t>(digit);
    text.Advance();
  }
  if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
    return text.Fail("an escape that names no Unicode character");
  }
  return true;
}

// After a backslash.
bool ScanEscape(TextCursor& text) {
  const unsigned char c = text.Peek();
  if (c == 'u' || c == 'U') {
    text.Advance();
    return ScanUnicodeEscape(text, c == 'u' ? 4 : 8);
  }
  if (std::string_view(R"(btnfr"\)").find(static_cast<char>(c)) == std::string_view::npos) {
    return text.Fail(std::string(kEscapes));
  }
  text.Advance();
  return true;
}

// A backslash that ends a line (blanks may stand between) takes the line break and every blank
// and line break after it. What follows them must be ASCII: the TOML parser behind this check
// reaches undefined behaviour on some other characters there.
bool ScanLineEndingBackslash(TextCursor& text) {
  text.SkipBlanks();
  if (!text.Newline()) return text.Fail("a line-ending backslash must end its line");
  do {
    text.SkipBlanks();
  } while (text.Newline());
  if (text.Peek() >= 0x80) {
    return text.Fail("a non-ASCII character right after a line-ending backslash");
  }
  return true;
}

bool StartsLineEnd(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// One character of the string's content (or an escape, or a line break where one may stand).
bool ScanStringPart(TextCursor& text, char quote, bool multiLine, std::uint32_t firstLine) {
  if (text.AtEnd()) {
    return text.FailAt(firstLine, multiLine ? "a multi-line string without its closing quotes"
                                            : "a string without its closing quote");
  }
  if (text.Peek() == '\n' || text.At("\r\n")) {
    return multiLine ? text.Newline() : text.Fail("a string without its closing quote");
  }
  const unsigned char c = text.Peek();
  if (c == '\\' && quote == '"') {
    text.Advance();
    return multiLine && StartsLineEnd(text.Peek()) ? ScanLineEndingBackslash(text)
                                                   : ScanEscape(text);
  }
  if (!IsStringCharacter(c)) return text.Fail("a control character in a string");
  text.Advance();
  return true;
}

}  // namespace

// A multi-line string may end with up to two quotes of its own before the closing three.
bool ScanString(TextCursor& text) {
  const char quote = static_cast<char>(text.Peek());
  const std::string_view triple = quote == '"' ? R"(""")" : "'''";
  const bool multiLine = text.At(triple);
  const std::string_view closing = multiLine ? triple : triple.substr(0, 1);
  const std::uint32_t firstLine = text.Line();
  text.Advance(closing.size());
  while (!text.Accept(closing)) {
    if (!ScanStringPart(text, quote, multiLine, firstLine)) return false;
  }
  if (multiLine && text.Accept(quote)) text.Accept(quote);
  return true;
}

}  // namespace vask::sim
