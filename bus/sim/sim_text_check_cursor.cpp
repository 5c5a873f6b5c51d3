/*
 * Moves through the text byte by byte for the scanners. at_ never goes beyond the end of the text,
 * and line_ rises only in Newline, so a scanner must take line breaks through Newline, not
 * Advance, or later problems would be reported on too low a line.
 */
#include "bus/sim/sim_text_check_cursor.h"

#include <algorithm>
#include <cstdio>

namespace vask::sim {

unsigned char TextCursor::Peek(std::size_t ahead) const {
  const std::size_t at = at_ + ahead;
  return at < text_.size() ? static_cast<unsigned char>(text_[at]) : 0;
}

// Stops at the end however large count is; At() relies on this, since substr throws when its start
// lies beyond the end.
void TextCursor::Advance(std::size_t count) {
  at_ = std::min(at_ + count, text_.size());
}

bool TextCursor::Accept(char c) {
  if (AtEnd() || text_[at_] != c) return false;
  ++at_;
  return true;
}

bool TextCursor::Accept(std::string_view word) {
  if (!At(word)) return false;
  at_ += word.size();
  return true;
}

bool TextCursor::Newline() {
  if (!Accept('\n') && !Accept("\r\n")) return false;
  ++line_;
  return true;
}

void TextCursor::SkipBlanks() {
  while (Peek() == ' ' || Peek() == '\t') ++at_;
}

bool TextCursor::FailAt(std::uint32_t line, std::string what) {
  if (!problem_) problem_ = TextProblem{line, std::move(what)};
  return false;
}

bool TextCursor::Unexpected(std::string_view expected) {
  // Outside strings and comments TOML allows ASCII alone; the parser behind this check
  // mishandles some other characters there, so they get a message of their own.
  if (!AtEnd() && Peek() >= 0x80)
    return Fail("a non-ASCII character outside a string or a comment");
  return Fail("expected " + std::string(expected) + ", found " + Found());
}

std::string TextCursor::Found() const {
  const unsigned char c = Peek();
  if (AtEnd()) return "the end of the file";
  // Tested before the control characters because LF is one of them. A CR without LF is no line
  // break and is reported as 0x0D.
  if (c == '\n' || At("\r\n")) return "the end of the line";
  if (c < 0x20 || c == 0x7F) {
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", c);
    return "the control character " + std::string(code);
  }
  return "'" + std::string(1, static_cast<char>(c)) + "'";
}

}  // namespace vask::sim
