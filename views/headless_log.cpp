#include "views/headless_log.h"

#include <utility>

namespace vask::views {

void HeadlessLog::PrintNew() {
  LogLines taken = board_.TakeLogLines();
  if (mirror_ && !taken.lines.empty()) mirror_(taken.lines);
  out_.Write(std::move(taken.lines), taken.dropped);
}

void HeadlessLog::Print(std::vector<std::string> lines) {
  if (mirror_ && !lines.empty()) mirror_(lines);
  out_.Write(std::move(lines));
}

}  // namespace vask::views
