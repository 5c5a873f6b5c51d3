#include "state/message_board.h"

#include <cstddef>

namespace vask {
namespace {
std::size_t At(int index) {
  return static_cast<std::size_t>(index);
}
}  // namespace

void MessageBoard::SetPortStatus(int index, std::string status, std::string detail) {
  std::lock_guard lock(mutex_);
  portStatus_.at(At(index)) = std::move(status);
  portDetail_.at(At(index)) = std::move(detail);
  AppendLogLine(portStatus_[At(index)]);
  AppendLogLine(portDetail_[At(index)]);
}

void MessageBoard::SetListenerStatus(int index, std::string text) {
  std::lock_guard lock(mutex_);
  listenerStatus_.at(At(index)) = std::move(text);
  AppendLogLine(listenerStatus_[At(index)]);
}

void MessageBoard::SetConnectionEvent(std::string text) {
  std::lock_guard lock(mutex_);
  connectionEvent_ = std::move(text);
  AppendLogLine(connectionEvent_);
}

void MessageBoard::AppendLogLine(const std::string& text) {
  log_.Push(text);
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

std::string MessageBoard::PortStatus(int index) const {
  std::lock_guard lock(mutex_);
  return portStatus_.at(At(index));
}
std::string MessageBoard::PortDetail(int index) const {
  std::lock_guard lock(mutex_);
  return portDetail_.at(At(index));
}
std::string MessageBoard::ListenerStatus(int index) const {
  std::lock_guard lock(mutex_);
  return listenerStatus_.at(At(index));
}
std::string MessageBoard::ConnectionEvent() const {
  std::lock_guard lock(mutex_);
  return connectionEvent_;
}
std::string MessageBoard::TimerText() const {
  std::lock_guard lock(mutex_);
  return timerText_;
}

}  // namespace vask
