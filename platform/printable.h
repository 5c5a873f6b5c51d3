#pragma once
// Protocol bytes made fit for a log line or a table: bytes outside printable ASCII, the quote
// and the backslash as C escapes, so that a CR or a stray byte shows instead of garbling it.
#include <string>
#include <string_view>

namespace vask {

std::string Printable(std::string_view bytes);

// Protocol texts are 8-bit; JSON and HTML want UTF-8. Each byte becomes the code point of the
// same number, so nothing is lost.
std::string Latin1ToUtf8(std::string_view bytes);

}  // namespace vask
