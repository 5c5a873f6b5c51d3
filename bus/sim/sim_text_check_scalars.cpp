// TOML's values that are neither strings nor containers: booleans, integers (decimal, 0x, 0o,
// 0b), floats (with inf and nan), and dates and times (T, t or a blank between the two).
#include <string>

#include "bus/sim/sim_text_check_cursor.h"

namespace vask::sim {
namespace {

bool IsHexDigit(unsigned char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsOctalDigit(unsigned char c) {
  return c >= '0' && c <= '7';
}
bool IsBinaryDigit(unsigned char c) {
  return c == '0' || c == '1';
}

// Digits with single underscores between them: 1_000.
bool ScanDigits(TextCursor& text, bool (*isDigit)(unsigned char)) {
  if (!isDigit(text.Peek())) return text.Unexpected("a digit");
  do {
    text.Advance();
    if (text.Peek() == '_' && isDigit(text.Peek(1))) text.Advance();
  } while (isDigit(text.Peek()));
  return true;
}

bool ScanNumber(TextCursor& text) {
  const bool sign = text.Accept('+') || text.Accept('-');
  if (text.Accept("inf") || text.Accept("nan")) return true;
  if (!sign && text.Accept("0x")) return ScanDigits(text, IsHexDigit);
  if (!sign && text.Accept("0o")) return ScanDigits(text, IsOctalDigit);
  if (!sign && text.Accept("0b")) return ScanDigits(text, IsBinaryDigit);
  if (text.Peek() == '0' && (IsDigit(text.Peek(1)) || text.Peek(1) == '_')) {
    return text.Fail("a number with a leading zero");
  }
  if (!ScanDigits(text, IsDigit)) return false;
  if (text.Accept('.') && !ScanDigits(text, IsDigit)) return false;
  if (!text.Accept('e') && !text.Accept('E')) return true;
  if (!text.Accept('+')) text.Accept('-');
  return ScanDigits(text, IsDigit);
}

// Exactly `count` digits whose number lies in low..high.
bool ScanField(TextCursor& text, int count, int low, int high, std::string_view what) {
  int value = 0;
  for (int i = 0; i < count; ++i) {
    if (!IsDigit(text.Peek())) return text.Unexpected("a digit of the " + std::string(what));
    value = value * 10 + (text.Peek() - '0');
    text.Advance();
  }
  if (value >= low && value <= high) return true;
  return text.Fail("the " + std::string(what) + " must be " + std::to_string(low) + ".." +
                   std::to_string(high));
}

bool ScanSeparator(TextCursor& text, char separator) {
  return text.Accept(separator) || text.Unexpected("'" + std::string(1, separator) + "'");
}

// HH:MM:SS, then a fraction of any length.
bool ScanTime(TextCursor& text) {
  if (!ScanField(text, 2, 0, 23, "hour") || !ScanSeparator(text, ':') ||
      !ScanField(text, 2, 0, 59, "minute") || !ScanSeparator(text, ':') ||
      !ScanField(text, 2, 0, 59, "second")) {
    return false;
  }
  if (!text.Accept('.')) return true;
  if (!IsDigit(text.Peek())) return text.Unexpected("a digit of the fraction");
  while (IsDigit(text.Peek())) text.Advance();
  return true;
}

// Z, or +HH:MM or -HH:MM; none makes a local date and time.
bool ScanOffset(TextCursor& text) {
  if (text.Accept('Z') || text.Accept('z')) return true;
  if (!text.Accept('+') && !text.Accept('-')) return true;
  return ScanField(text, 2, 0, 23, "offset's hours") && ScanSeparator(text, ':') &&
         ScanField(text, 2, 0, 59, "offset's minutes");
}

// YYYY-MM-DD, then a time when T, t, or a blank and a digit follow.
bool ScanDateTime(TextCursor& text) {
  if (!ScanField(text, 4, 0, 9999, "year") || !ScanSeparator(text, '-') ||
      !ScanField(text, 2, 1, 12, "month") || !ScanSeparator(text, '-') ||
      !ScanField(text, 2, 1, 31, "day")) {
    return false;
  }
  const unsigned char c = text.Peek();
  if (c != 'T' && c != 't' && !(c == ' ' && IsDigit(text.Peek(1)))) return true;
  text.Advance();
  return ScanTime(text) && ScanOffset(text);
}

bool ScanScalarToken(TextCursor& text) {
  if (text.Accept("true") || text.Accept("false")) return true;
  const unsigned char c = text.Peek();
  if (IsDigit(c) && IsDigit(text.Peek(1)) && text.Peek(2) == ':') return ScanTime(text);
  if (IsDigit(c) && IsDigit(text.Peek(1)) && IsDigit(text.Peek(2)) && IsDigit(text.Peek(3)) &&
      text.Peek(4) == '-') {
    return ScanDateTime(text);
  }
  if (IsDigit(c) || c == '+' || c == '-' || text.At("inf") || text.At("nan")) {
    return ScanNumber(text);
  }
  return text.Unexpected("a value");
}

}  // namespace

bool ScanScalar(TextCursor& text) {
  if (!ScanScalarToken(text)) return false;
  const unsigned char c = text.Peek();
  if (text.AtEnd() || c == ' ' || c == '\t' || c == '\n' || text.At("\r\n") || c == ',' ||
      c == ']' || c == '}' || c == '#') {
    return true;
  }
  return text.Unexpected("the end of the value");
}

}  // namespace vask::sim
