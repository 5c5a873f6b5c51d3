#pragma once
// How replies reach standard output: one line each, as they came or with control characters
// escaped, and a placeholder line where a reply did not come.
#include <ostream>
#include <string_view>

namespace vask::tools {

// A lone CR: a CR ends every reply, so no reply can be this line. Escaped it shows as \x0D.
inline constexpr std::string_view kMissingReplyPlaceholder = "\r";

// An error reply begins with "?": the gateway's own ("?01" and a code), a module's relayed one
// ("?" and its address) and the pass-through's "no answer" ("?" and the command's address).
constexpr bool IsErrorReply(std::string_view reply) {
  return !reply.empty() && reply.front() == '?';
}

class ReplyOutput {
 public:
  // escaped: bytes outside printable ASCII, the quote and the backslash shown as C escapes, so
  // that a device cannot send the terminal its own escape sequences.
  ReplyOutput(std::ostream& out, bool escaped) : out_(out), escaped_(escaped) {}

  void Print(std::string_view reply);
  void PrintPlaceholder() { Print(kMissingReplyPlaceholder); }

 private:
  std::ostream& out_;
  bool escaped_;
};

}  // namespace vask::tools
