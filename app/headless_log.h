#pragma once
// The operator's log without a window: every MessageBoard log line goes to a stream once, one
// line each, in the order written; lines the board had to drop are counted in one line.
#include <cstdio>
#include <mutex>

#include "state/message_board.h"

namespace vask::app {

inline constexpr int kLogRefreshMs = 500;  // the status window's refresh interval

class HeadlessLog {
 public:
  HeadlessLog(MessageBoard& board, std::FILE* out) : board_(board), out_(out) {}

  // One refresh: the lines written since the last one. Safe from any thread.
  void PrintNew();

 private:
  void PrintLine(const std::string& line);

  std::mutex mutex_;  // one batch at a time, so lines never interleave
  MessageBoard& board_;
  std::FILE* out_;
};

}  // namespace vask::app
