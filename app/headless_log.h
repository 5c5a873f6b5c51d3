#pragma once
// The operator's log without a window: each new MessageBoard text goes to a stream once, one
// line each, in the order and with the compare-and-copy rules of the status window's refresh.
#include <cstdio>
#include <mutex>

#include "state/message_board.h"

namespace vask::app {

inline constexpr int kLogRefreshMs = 500;  // the status window's refresh interval

class HeadlessLog {
 public:
  HeadlessLog(MessageBoard& board, std::FILE* out) : board_(board), out_(out) {}

  // Right after start-up: the listener results of port 10000 and then of port 10003.
  void PrintListenerLines();
  // One refresh: the texts that are new since the last one. Safe from any thread.
  void PrintNew();

 private:
  void PrintLine(const std::string& line);

  std::mutex mutex_;  // one batch at a time, so lines never interleave
  MessageBoard& board_;
  std::FILE* out_;
};

}  // namespace vask::app
