/*
 * Holds the unsent tail of a reply at the front of a fixed buffer and moves begin_ forward as
 * bytes leave.
 */
#include "state/unsent_reply.h"

#include <algorithm>

namespace vask {

void UnsentReply::Keep(std::span<const char> line, std::size_t sent) {
  const std::size_t length = std::min(line.size(), bytes_.size());
  // Keeps length - sent from wrapping below zero: 512 bytes with 200 sent leave 312.
  sent = std::min(sent, length);
  std::copy(line.begin() + static_cast<std::ptrdiff_t>(sent),
            line.begin() + static_cast<std::ptrdiff_t>(length), bytes_.begin());
  begin_ = 0;
  end_ = static_cast<std::uint16_t>(length - sent);
}

void UnsentReply::Sent(std::size_t count) {
  begin_ = static_cast<std::uint16_t>(std::min<std::size_t>(begin_ + count, end_));
  if (begin_ == end_) Drop();
}

}  // namespace vask
