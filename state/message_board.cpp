/*
 * Each text setter pushes onto the log under the mutex and calls the listener only after releasing
 * it, because the listener may call TakeLogLines, which locks the same non-recursive mutex.
 */
#include "state/message_board.h"

#include <cstddef>

namespace vask {

void MessageBoard::SetPortStatus(std::string status, std::string detail) {
  {
    // One lock spans both pushes, so another writer's text cannot land between status and detail.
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

void MessageBoard::SetTimerMs(std::int32_t ms) {
  timerMs_.store(ms, std::memory_order_relaxed);
}

std::string MessageBoard::TimerText() const {
  const std::int64_t ms = timerMs_.load(std::memory_order_relaxed);
  // A stored 0 gives "0"; only the initial marker gives the empty text.
  return ms == kNoTimer ? std::string() : std::to_string(ms);
}

}  // namespace vask
