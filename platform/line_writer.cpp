/*
 * Callers put lines in a bounded queue under one mutex; a single thread takes the whole queue as
 * one text, releases the mutex and writes the text to the descriptor. One condition variable
 * serves both directions: it tells the thread of new lines or the stop, and tells Drain that a
 * batch is done.
 */
#include "platform/line_writer.h"

#include <unistd.h>

#include <chrono>
#include <utility>

#include "platform/descriptor_io.h"

namespace vask {

LineWriter::LineWriter(int fd, std::size_t capacity, std::string dropPrefix)
    : fd_(fd), dropPrefix_(std::move(dropPrefix)), queue_(capacity), thread_([this] { Run(); }) {}

// owned_ is declared before fd_, so it already holds the descriptor when fd_ reads it.
LineWriter::LineWriter(UniqueFd fd, std::size_t capacity)
    : owned_(std::move(fd)), fd_(owned_.Get()), queue_(capacity), thread_([this] { Run(); }) {}

LineWriter::~LineWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void LineWriter::Write(std::string line) {
  {
    std::lock_guard lock(mutex_);
    queue_.Push(std::move(line));
    dropped_ = queue_.LostEver();
  }
  // Drain callers wait on the same variable, so waking just one waiter could miss the writing
  // thread.
  changed_.notify_all();
}

void LineWriter::Write(std::vector<std::string> lines, std::size_t droppedBefore) {
  if (lines.empty() && droppedBefore == 0) return;  // nothing to wake the writer for
  {
    std::lock_guard lock(mutex_);
    queue_.Lost(droppedBefore);
    for (std::string& line : lines) queue_.Push(std::move(line));
    dropped_ = queue_.LostEver();
  }
  changed_.notify_all();
}

bool LineWriter::Drain(int timeoutMs) {
  std::unique_lock lock(mutex_);
  // An empty queue is not enough: Run empties it before the write, and writing_ covers that batch.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return queue_.Empty() && !writing_; });
}

std::string LineWriter::TakeBatch() {
  std::string text;
  queue_.TakeEach([&](std::string line) { text.append(line).push_back('\n'); },
                  [&](std::size_t lost) {
                    text.append(dropPrefix_).append(DroppedLinesText(lost)).push_back('\n');
                  });
  return text;
}

void LineWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.Empty(); });
    // Testing the queue rather than stopping_ lets lines queued before the stop still be written.
    if (queue_.Empty()) return;  // stopping, and nothing left
    const std::string batch = TakeBatch();
    writing_ = true;
    lock.unlock();
    // May block while the reader stalls: only this thread waits. A failed write is not an
    // error of the gateway: the lines are lost, the service goes on.
    WriteAll(fd_, batch);
    lock.lock();
    writing_ = false;
    changed_.notify_all();
  }
}

LineWriter& StandardOutput() {
  static LineWriter writer(STDOUT_FILENO);
  return writer;
}

LineWriter& StandardError() {
  static LineWriter writer(STDERR_FILENO, LineWriter::kCapacity, std::string(kStandardErrorPrefix));
  return writer;
}

}  // namespace vask
