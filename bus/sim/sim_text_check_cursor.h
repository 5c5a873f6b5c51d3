#pragma once
// The position of the simulator file's syntax check: a cursor over the text that counts lines
// and keeps the first problem. Every scanner returns false once a problem is kept, so the
// check stops at the line to fix first.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bus/sim/sim_text_check.h"

namespace vask::sim {

class TextCursor {
 public:
  explicit TextCursor(std::string_view text) : text_(text) {}

  bool AtEnd() const { return at_ >= text_.size(); }
  // The byte `ahead` places on; 0 past the end (a NUL in the text is a control character,
  // refused wherever it stands, so the two never need telling apart).
  unsigned char Peek(std::size_t ahead = 0) const;
  bool At(std::string_view word) const { return text_.substr(at_).starts_with(word); }
  std::uint32_t Line() const { return line_; }

  void Advance(std::size_t count = 1);
  bool Accept(char c);
  bool Accept(std::string_view word);
  // LF or CRLF, counted; false (and nothing taken) on anything else.
  bool Newline();
  void SkipBlanks();  // spaces and tabs

  bool Fail(std::string what) { return FailAt(line_, std::move(what)); }
  bool FailAt(std::uint32_t line, std::string what);
  // "expected EXPECTED, found X" for the byte here; always false.
  bool Unexpected(std::string_view expected);

  const std::optional<TextProblem>& Problem() const { return problem_; }

 private:
  std::string Found() const;

  std::string_view text_;
  std::size_t at_ = 0;
  std::uint32_t line_ = 1;
  std::optional<TextProblem> problem_;
};

inline bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// A string of any of TOML's four kinds, the cursor on its first quote.
bool ScanString(TextCursor& text);
// A value that is not a string, an array or an inline table: a boolean, a number, a date or a
// time. It must end where a value ends (a blank, a line end, a comment, ',', ']' or '}').
bool ScanScalar(TextCursor& text);

}  // namespace vask::sim
