/*
 * Both ways in hold one lock from start to finish, and the mirror sees the lines before they are
 * moved to the output.
 */
#include "views/headless_log.h"

#include <utility>

namespace vask::views {

void HeadlessLog::PrintNew() {
  // The mirror runs under this lock, so it must not call PrintNew or Print: the mutex is not
  // recursive.
  const std::lock_guard lock(order_);
  LogLines taken = board_.TakeLogLines();
  if (mirror_ && !taken.lines.empty()) mirror_(taken.lines);
  out_.Write(std::move(taken.lines), taken.dropped);
}

void HeadlessLog::Print(std::vector<std::string> lines) {
  const std::lock_guard lock(order_);
  if (mirror_ && !lines.empty()) mirror_(lines);
  out_.Write(std::move(lines));
}

}  // namespace vask::views
