/*
 * Hands lines from many callers to one thread through a bounded queue. Write only queues or counts
 * a drop; Run swaps the whole queue out and calls the output without the lock, so callers can go
 * on queuing during a slow write.
 */
#include "views/line_writer.h"

#include <utility>

namespace vask::views {

LineWriter::LineWriter(Output output, std::size_t capacity)
    : output_(std::move(output)),
      capacity_(capacity),
      thread_([this](std::stop_token stop) { Run(stop); }) {}

LineWriter::~LineWriter() {
  // The stop request wakes the wait in Run, which returns only once it finds the queue empty.
  thread_.request_stop();
  thread_.join();
}

void LineWriter::Write(std::string line) {
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= capacity_) {
      ++dropped_;
      return;
    }
    queue_.push_back(std::move(line));
  }
  ready_.notify_one();
}

void LineWriter::Run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    ready_.wait(lock, stop, [this] { return !queue_.empty(); });
    if (queue_.empty()) return;  // stop requested and everything written
    std::deque<std::string> batch;
    batch.swap(queue_);
    // Taken together with the full queue that caused the drops, so the count follows those very
    // lines, then starts again from zero.
    const std::size_t dropped = std::exchange(dropped_, 0);
    lock.unlock();
    for (const std::string& line : batch) output_(line);
    // The dropped lines came after the queued ones.
    if (dropped != 0)
      output_("(" + std::to_string(dropped) + " lines dropped: the output was slow)");
    lock.lock();
  }
}

}  // namespace vask::views
