/*
 * Makes room in a full queue by dropping the oldest line and handing its loss count on to whatever
 * follows it.
 */
#include "platform/bounded_lines.h"

namespace vask {

std::string DroppedLinesText(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " log line dropped" : " log lines dropped");
}

void BoundedLines::Push(std::string line) {
  if (lines_.size() == capacity_) {
    const std::size_t lost = lines_.front().lostBefore + 1;
    lines_.pop_front();
    ++lostEver_;
    if (lines_.empty()) {
      // With capacity 1 no line is left to carry the count, so it reaches the new line through
      // lostAtEnd_.
      lostAtEnd_ += lost;
    } else {
      lines_.front().lostBefore += lost;
    }
  }
  lines_.push_back({std::move(line), std::exchange(lostAtEnd_, 0)});
}

}  // namespace vask
