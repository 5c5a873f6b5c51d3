#include "app/headless_log.h"

namespace vask::app {

void HeadlessLog::PrintListenerLines() {
  std::lock_guard lock(mutex_);
  PrintLine(board_.ListenerStatus(0));
  PrintLine(board_.ListenerStatus(2));
  std::fflush(out_);
}

void HeadlessLog::PrintNew() {
  std::lock_guard lock(mutex_);
  for (const std::string& line : CollectNewLogLines(board_)) PrintLine(line);
  std::fflush(out_);
}

// A failed write is not an error of the gateway: the log is lost, the service goes on.
void HeadlessLog::PrintLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fputc('\n', out_);
}

}  // namespace vask::app
