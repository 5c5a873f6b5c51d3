#include "state/message_board.h"

#include <cstddef>

namespace vask {

void MessageBoard::SetPortStatus(std::string status, std::string detail) {
  {
    std::lock_guard lock(mutex_);
    AppendLogLine(std::move(status));
    AppendLogLine(std::move(detail));
  }
  Tell();
}

void MessageBoard::SetListenerStatus(std::string text) {
  {
    std::lock_guard lock(mutex_);
    AppendLogLine(std::move(text));
  }
  Tell();
}

void MessageBoard::SetConnectionEvent(std::string text) {
  {
    std::lock_guard lock(mutex_);
    AppendLogLine(std::move(text));
  }
  Tell();
}

void MessageBoard::Tell() const {
  if (listener_) listener_();
}

void MessageBoard::AppendLogLine(std::string text) {
  log_.Push(std::move(text));
}

LogLines MessageBoard::TakeLogLines() {
  LogLines taken;
  std::lock_guard lock(mutex_);
  log_.TakeEach([&](std::string line) { taken.lines.push_back(std::move(line)); },
                [&](std::size_t lost) { taken.dropped += lost; });
  return taken;
}

void MessageBoard::SetTimerText(std::string text) {
  std::lock_guard lock(mutex_);
  timerText_ = std::move(text);
}

std::string MessageBoard::TimerText() const {
  std::lock_guard lock(mutex_);
  return timerText_;
}

}  // namespace vask
