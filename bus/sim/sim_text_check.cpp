#include "bus/sim/sim_text_check.h"

namespace vask::sim {
namespace {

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

bool StartsKey(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '"' || c == '\'';
}

// Walks the text as TOML's lexer does, only as far as it must to know where strings and
// comments are, where a table header begins and which line it is on.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::optional<TextProblem> Run() {
    while (at_ < text_.size() && !problem_) Step();
    return problem_;
  }

 private:
  void Step() {
    const unsigned char c = Byte(text_, at_);
    if (c == '#') return SkipComment();
    if (c == '"' || c == '\'') return SkipString(static_cast<char>(c));
    if (c == '\n') {
      ++line_;
      lineStart_ = true;
    } else if (c >= 0x80) {
      return Fail("a non-ASCII character outside a string or a comment");
    } else if (c == '[' && depth_ == 0 && lineStart_) {
      return CheckHeader();
    } else if (c == '[' || c == '{') {
      ++depth_;
    } else if ((c == ']' || c == '}') && depth_ > 0) {
      --depth_;
    }
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') lineStart_ = false;
    ++at_;
  }

  void SkipComment() {
    while (at_ < text_.size() && text_[at_] != '\n') ++at_;
  }

  // A basic string (") takes escapes; a literal one (') does not. A tripled quote opens a
  // multi-line string, which may end with up to two more quotes of its content.
  void SkipString(char quote) {
    const std::string_view triple = quote == '"' ? R"(""")" : "'''";
    const bool multiLine = text_.substr(at_, 3) == triple;
    at_ += multiLine ? 3 : 1;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '\\' && quote == '"') {
        if (Byte(text_, at_ + 1) == '\n') ++line_;
        at_ += 2;
        continue;
      }
      if (c == '\n') {
        ++line_;
        if (!multiLine) break;  // unterminated: the parser reports it, the scan goes on
      }
      if (multiLine && text_.substr(at_, 3) == triple) {
        at_ += 3;
        for (int extra = 0; extra < 2 && Byte(text_, at_) == quote; ++extra) ++at_;
        break;
      }
      ++at_;
      if (!multiLine && c == quote) break;
    }
    lineStart_ = false;
  }

  // "[" or "[[", blanks, then what begins the table's name.
  void CheckHeader() {
    ++at_;
    if (Byte(text_, at_) == '[') ++at_;
    while (Byte(text_, at_) == ' ' || Byte(text_, at_) == '\t') ++at_;
    const unsigned char next = Byte(text_, at_);
    if (at_ < text_.size() && !StartsKey(next) && next != ']') {
      Fail("a table header must begin with a key");
    }
    lineStart_ = false;
  }

  void Fail(std::string what) { problem_ = TextProblem{line_, std::move(what)}; }

  std::string_view text_;
  std::size_t at_ = 0;
  std::uint32_t line_ = 1;
  int depth_ = 0;  // open arrays and inline tables
  bool lineStart_ = true;
  std::optional<TextProblem> problem_;
};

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
  return Scanner(text).Run();
}

}  // namespace vask::sim
