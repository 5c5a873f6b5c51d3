#include "app/headless_log.h"

namespace vask::app {

void HeadlessLog::PrintNew() {
  std::lock_guard lock(mutex_);
  const LogLines taken = board_.TakeLogLines();
  if (taken.dropped > 0) PrintLine(DroppedLogLinesText(taken.dropped));
  for (const std::string& line : taken.lines) PrintLine(line);
  std::fflush(out_);
}

// A failed write is not an error of the gateway: the log is lost, the service goes on.
void HeadlessLog::PrintLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fputc('\n', out_);
}

}  // namespace vask::app
