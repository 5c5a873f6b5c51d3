/*
 * Decides from a framed line's length flag and bytes whether it may be served.
 */
#include "gateway/request_line.h"

#include <algorithm>

namespace vask {

bool IsServableLine(const RequestStream::Line& line, bool passesControlBytes) {
  if (line.overlong) return false;
  return passesControlBytes || std::none_of(line.text.begin(), line.text.end(), [](char c) {
           // Where char is signed, bytes from 0x80 up would compare as negative without the cast
           // and be refused.
           return static_cast<unsigned char>(c) < 0x20;
         });
}

}  // namespace vask
