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
}

void MessageBoard::SetListenerStatus(int index, std::string text) {
  std::lock_guard lock(mutex_);
  listenerStatus_.at(At(index)) = std::move(text);
}

void MessageBoard::SetConnectionEvent(std::string text) {
  std::lock_guard lock(mutex_);
  connectionEvent_ = std::move(text);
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

std::vector<std::string> MessageBoard::TakeNewPortLines(int index) {
  std::lock_guard lock(mutex_);
  const std::size_t i = At(index);
  if (portStatus_.at(i) == portStatusShown_.at(i)) return {};
  portStatusShown_[i] = portStatus_[i];
  return {portStatus_[i], portDetail_[i]};
}

std::optional<std::string> MessageBoard::TakeNewConnectionEvent() {
  std::lock_guard lock(mutex_);
  if (connectionEvent_ == connectionEventShown_) return std::nullopt;
  connectionEventShown_ = connectionEvent_;
  return connectionEvent_;
}

std::vector<std::string> CollectNewLogLines(MessageBoard& board) {
  std::vector<std::string> lines = board.TakeNewPortLines(0);
  for (std::string& line : board.TakeNewPortLines(2)) lines.push_back(std::move(line));
  if (auto event = board.TakeNewConnectionEvent()) lines.push_back(std::move(*event));
  return lines;
}

}  // namespace vask
