#pragma once
// The operator's log without a window: every MessageBoard log line goes to a line writer
// (standard output in the program) once, one line each, in the order written; lines the board
// had to drop are counted in one line where they were lost. The writer never holds up the
// worker, a signal or Exit: lines that do not fit its queue are dropped and counted as well.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/line_writer.h"
#include "state/message_board.h"

namespace vask::views {

inline constexpr int kLastWordsMs = 200;  // what Exit and the signal path give the last lines

class HeadlessLog {
 public:
  // Every batch taken or given also goes to mirror (the status page), when one is given.
  using Mirror = std::function<void(const std::vector<std::string>& lines)>;
  HeadlessLog(MessageBoard& board, LineWriter& out, Mirror mirror = {})
      : board_(board), out_(out), mirror_(std::move(mirror)) {}

  // One refresh: queues the lines written since the last one. Safe from any thread, each
  // refresh's lines behind the last one's; never waits for the output.
  void PrintNew();
  // Every line queued as soon as the board has it, on the thread that wrote it: nothing has to
  // look for new lines. Before the gateway starts.
  void Follow() {
    board_.SetLogListener([this] { PrintNew(); });
  }
  // Waits until every queued line has been written, at most timeoutMs; false when some are
  // still waiting then.
  bool Drain(int timeoutMs) { return out_.Drain(timeoutMs); }
  // Lines the status window took from the board, for the output as well; as PrintNew.
  void Print(std::vector<std::string> lines);

 private:
  MessageBoard& board_;
  LineWriter& out_;
  Mirror mirror_;
  std::mutex order_;  // two workers' lines reach the output in the board's order
};

}  // namespace vask::views
