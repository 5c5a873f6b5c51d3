#include "views/headless_log.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

namespace vask::views {
namespace {

// A failed write is not an error of the gateway: the log is lost, the service goes on.
void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

HeadlessLog::HeadlessLog(MessageBoard& board, std::FILE* out, Mirror mirror)
    : board_(board),
      fd_(::fileno(out)),
      mirror_(std::move(mirror)),
      writer_([this] { WriteQueued(); }) {}

HeadlessLog::~HeadlessLog() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  writer_.join();
}

void HeadlessLog::PrintNew() {
  LogLines taken = board_.TakeLogLines();
  if (mirror_ && !taken.lines.empty()) mirror_(taken.lines);
  {
    std::lock_guard lock(mutex_);
    if (taken.dropped > 0) Queue(DroppedLogLinesText(taken.dropped));
    for (std::string& line : taken.lines) Queue(std::move(line));
  }
  changed_.notify_all();
}

// The count of lines lost goes in where they were lost, once there is room again.
void HeadlessLog::Queue(std::string line) {
  if (queue_.size() + (dropped_ > 0 ? 1 : 0) >= kQueueCapacity) {
    ++dropped_;
    return;
  }
  if (dropped_ > 0) queue_.push_back(DroppedLogLinesText(std::exchange(dropped_, 0)));
  queue_.push_back(std::move(line));
}

bool HeadlessLog::Drain(int timeoutMs) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return queue_.empty() && dropped_ == 0 && !writing_; });
}

void HeadlessLog::WriteQueued() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty() || dropped_ > 0; });
    if (queue_.empty() && dropped_ == 0) return;  // stopping, and nothing left
    std::string text;
    for (const std::string& line : queue_) text.append(line).push_back('\n');
    if (dropped_ > 0) text.append(DroppedLogLinesText(std::exchange(dropped_, 0))).push_back('\n');
    queue_.clear();
    writing_ = true;
    lock.unlock();
    WriteAll(fd_, text);  // may block for as long as the reader stalls: only this thread waits
    lock.lock();
    writing_ = false;
    changed_.notify_all();
  }
}

void HeadlessLog::Print(std::vector<std::string> lines) {
  if (mirror_ && !lines.empty()) mirror_(lines);
  {
    std::lock_guard lock(mutex_);
    for (std::string& line : lines) Queue(std::move(line));
  }
  changed_.notify_all();
}

}  // namespace vask::views
