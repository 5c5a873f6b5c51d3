#pragma once
// Whether a service may see a request line as the receive step framed it.
#include <algorithm>
#include <string_view>

#include "state/request_stream.h"

namespace vask {

// False for a line no service may see: one that was longer than kMaxLineLength, or, on a port
// that does not pass control bytes, one holding a byte below 0x20 (a NUL included). A LF or
// CR inside a line would be stored and sent back inside a reply. Inline: every request asks,
// and on the pass-through port the answer is two tests.
inline bool IsServableLine(const RequestStream::Line& line, bool passesControlBytes) {
  if (line.overlong) return false;
  return passesControlBytes || std::none_of(line.text.begin(), line.text.end(), [](char c) {
           return static_cast<unsigned char>(c) < 0x20;
         });
}

}  // namespace vask
