#include "state/message_board.h"

#include <cstddef>
#include <iterator>

namespace vask {
namespace {
std::size_t At(int index) {
  return static_cast<std::size_t>(index);
}
}  // namespace

std::string DroppedLogLinesText(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " log line dropped" : " log lines dropped");
}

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
  if (log_.size() == kLogCapacity) {
    log_.pop_front();
    ++logDropped_;
  }
  log_.push_back(text);
}

LogLines MessageBoard::TakeLogLines() {
  std::lock_guard lock(mutex_);
  LogLines taken{{std::make_move_iterator(log_.begin()), std::make_move_iterator(log_.end())},
                 logDropped_};
  log_.clear();
  logDropped_ = 0;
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
