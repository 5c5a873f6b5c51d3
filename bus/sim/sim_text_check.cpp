#include "bus/sim/sim_text_check.h"

#include <string>

#include "bus/sim/sim_text_check_cursor.h"

namespace vask::sim {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";  // skipped by the parser too

unsigned char Byte(std::string_view text, std::size_t at) {
  return at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
}

// The length of the well-formed UTF-8 sequence at the start of rest, 0 when there is none:
// no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t Utf8Length(std::string_view rest) {
  const unsigned char lead = Byte(rest, 0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (rest.size() < length || Byte(rest, 1) < low || Byte(rest, 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (Byte(rest, i) < 0x80 || Byte(rest, i) > 0xBF) return 0;
  }
  return length;
}

bool IsBareKeyCharacter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '_' || c == '-';
}

bool StartsKey(const TextCursor& text) {
  const unsigned char c = text.Peek();
  return !text.AtEnd() && (IsBareKeyCharacter(c) || c == '"' || c == '\'');
}

// One part of a key: bare (slot, com3, 1) or quoted ("$006"), never a multi-line string.
bool ScanSimpleKey(TextCursor& text) {
  if (text.At(R"(""")") || text.At("'''")) return text.Fail("a key cannot be a multi-line string");
  if (text.Peek() == '"' || text.Peek() == '\'') return ScanString(text);
  if (!StartsKey(text)) return text.Unexpected("a key");
  while (IsBareKeyCharacter(text.Peek())) text.Advance();
  return true;
}

// Levels of tables and arrays in the parsed file; a simulator file needs 7 at most (a key under
// [slot.1.reply]). The parser recurses once per level, so a key of 500000 parts would overflow
// its stack.
constexpr int kMaxDepth = 64;

bool Deepen(TextCursor& text, int& depth, int levels) {
  depth += levels;
  if (depth <= kMaxDepth) return true;
  return text.Fail("tables and arrays nested more than " + std::to_string(kMaxDepth) + " deep");
}

// Parts joined by dots, blanks allowed around each dot; takes the blanks after the key. Each
// part is `levels` more levels of depth.
bool ScanKey(TextCursor& text, int& depth, int levels) {
  do {
    text.SkipBlanks();
    if (!ScanSimpleKey(text) || !Deepen(text, depth, levels)) return false;
    text.SkipBlanks();
  } while (text.Accept('.'));
  return true;
}

bool ScanValue(TextCursor& text, int depth);

bool ScanKeyValue(TextCursor& text, int depth) {
  if (!ScanKey(text, depth, 1)) return false;
  if (!text.Accept('=')) return text.Unexpected("'=' after the key");
  text.SkipBlanks();
  return ScanValue(text, depth);
}

// From '#' to the end of its line, which stays for the caller.
bool ScanComment(TextCursor& text) {
  text.Advance();
  while (!text.AtEnd() && text.Peek() != '\n' && !text.At("\r\n")) {
    const unsigned char c = text.Peek();
    if (c != '\t' && (c < 0x20 || c == 0x7F)) return text.Fail("a control character in a comment");
    text.Advance();
  }
  return true;
}

// Between the values of an array: blanks, comments and line breaks.
bool SkipArraySpace(TextCursor& text) {
  do {
    text.SkipBlanks();
    if (text.Peek() == '#' && !ScanComment(text)) return false;
  } while (text.Newline());
  return true;
}

// [ values separated by commas, a comma after the last allowed ]
bool ScanArray(TextCursor& text, int depth) {
  text.Advance();
  while (SkipArraySpace(text)) {
    if (text.Accept(']')) return true;
    if (!ScanValue(text, depth) || !SkipArraySpace(text)) return false;
    if (text.Accept(']')) return true;
    if (!text.Accept(',')) return text.Unexpected("',' or ']' in the array");
  }
  return false;
}

// { key = value pairs separated by commas, all on one line except inside their values }
bool ScanInlineTable(TextCursor& text, int depth) {
  text.Advance();
  text.SkipBlanks();
  if (text.Accept('}')) return true;
  for (;;) {
    if (!StartsKey(text)) return text.Unexpected("a key in the inline table");
    if (!ScanKeyValue(text, depth)) return false;
    text.SkipBlanks();
    if (text.Accept('}')) return true;
    if (!text.Accept(',')) return text.Unexpected("',' or '}' in the inline table");
    text.SkipBlanks();
  }
}

bool ScanValue(TextCursor& text, int depth) {
  const unsigned char c = text.Peek();
  if (c == '"' || c == '\'') return ScanString(text);
  if (c != '[' && c != '{') return ScanScalar(text);
  if (!Deepen(text, depth, 1)) return false;
  return c == '[' ? ScanArray(text, depth) : ScanInlineTable(text, depth);
}

// [name] or [[name]], the brackets of the second kind side by side. Each part of the name
// counts two levels: any of them may be an array of tables.
bool ScanHeader(TextCursor& text, int& tableDepth) {
  text.Advance();
  const bool arrayOfTables = text.Accept('[');
  text.SkipBlanks();
  if (!StartsKey(text)) return text.Fail("a table header must begin with a key");
  tableDepth = 0;
  if (!ScanKey(text, tableDepth, 2)) return false;
  if (text.Accept(']') && (!arrayOfTables || text.Accept(']'))) return true;
  return text.Unexpected(arrayOfTables ? "']]' to end the table header"
                                       : "']' to end the table header");
}

bool AtLineEnd(const TextCursor& text) {
  return text.AtEnd() || text.Peek() == '\n' || text.At("\r\n") || text.Peek() == '#';
}

// A table header, a key and its value, or nothing; then a comment or nothing; then the line
// break (none after the last line). tableDepth is that of the last header's table.
bool ScanLine(TextCursor& text, int& tableDepth) {
  text.SkipBlanks();
  if (text.Peek() == '[') {
    if (!ScanHeader(text, tableDepth)) return false;
  } else if (StartsKey(text)) {
    if (!ScanKeyValue(text, tableDepth)) return false;
  } else if (!AtLineEnd(text)) {
    return text.Unexpected("a key, a table header or a comment");
  }
  text.SkipBlanks();
  if (text.Peek() == '#' && !ScanComment(text)) return false;
  return text.AtEnd() || text.Newline() || text.Unexpected("the end of the line");
}

std::optional<TextProblem> CheckUtf8(std::string_view text) {
  std::uint32_t line = 1;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8Length(text.substr(at));
    if (length == 0) return TextProblem{line, "not valid UTF-8"};
    if (text[at] == '\n') ++line;
    at += length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<TextProblem> CheckSimText(std::string_view text) {
  if (auto problem = CheckUtf8(text)) return problem;
  TextCursor cursor(text);
  cursor.Accept(kByteOrderMark);
  int tableDepth = 0;
  while (!cursor.AtEnd() && ScanLine(cursor, tableDepth)) {
  }
  return cursor.Problem();
}

}  // namespace vask::sim
