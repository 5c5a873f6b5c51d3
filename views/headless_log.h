#pragma once
// The operator's log without a window: every MessageBoard log line goes to a stream once, one
// line each, in the order written; lines the board had to drop are counted in one line.
// The lines go through a bounded queue to a writer thread of their own, so a reader that stalls
// (a full pipe, a stopped terminal) never holds up the worker, a signal or Exit: lines that do
// not fit the queue are dropped and counted ("N log lines dropped") where they were lost.
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "state/message_board.h"

namespace vask::views {

inline constexpr int kLogRefreshMs = 500;  // the status window's refresh interval
inline constexpr int kLastWordsMs = 200;   // what Exit and the signal path give the last lines

class HeadlessLog {
 public:
  // Lines waiting for the writer: room for two full refreshes of the board.
  static constexpr std::size_t kQueueCapacity = 2 * MessageBoard::kLogCapacity;

  // Every batch taken or given also goes to mirror (the status page), when one is given.
  using Mirror = std::function<void(const std::vector<std::string>& lines)>;
  HeadlessLog(MessageBoard& board, std::FILE* out, Mirror mirror = {});
  ~HeadlessLog();  // writes what is queued, then ends the writer
  HeadlessLog(const HeadlessLog&) = delete;
  HeadlessLog& operator=(const HeadlessLog&) = delete;

  // One refresh: queues the lines written since the last one. Safe from any thread; never waits
  // for the output.
  void PrintNew();
  // Waits until every queued line has been written, at most timeoutMs; false when some are
  // still waiting then.
  bool Drain(int timeoutMs);
  // Lines the status window took from the board, for standard output as well; as PrintNew.
  void Print(std::vector<std::string> lines);

 private:
  void Queue(std::string line);  // under mutex_
  void WriteQueued();            // the writer thread

  MessageBoard& board_;
  const int fd_;
  Mirror mirror_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  std::size_t dropped_ = 0;  // lost since the last line queued
  bool writing_ = false;     // the writer holds a batch
  bool stopping_ = false;
  std::thread writer_;  // last: starts once everything above exists
};

}  // namespace vask::views
