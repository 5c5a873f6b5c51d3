#pragma once
// How the worker reports events to the operator: the texts of the port, listener and
// connection mailboxes go to one ordered, bounded log that the operator's log takes line by
// line, and timerText holds the latest idle time. The worker writes and the readers read under
// one mutex.
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/bounded_lines.h"

namespace vask {

// The log lines written since the last take, in the order written, and how many older ones the
// bound pushed out before they were taken (DroppedLinesText stands for them in a log).
struct LogLines {
  std::vector<std::string> lines;
  std::size_t dropped = 0;
};

class MessageBoard {
 public:
  // Lines kept for the log side; beyond it the oldest go.
  static constexpr std::size_t kLogCapacity = 4096;

  // A COM port's open result: its status line, then its detail line.
  void SetPortStatus(std::string status, std::string detail);
  void SetListenerStatus(std::string text);
  void SetConnectionEvent(std::string text);
  void SetTimerText(std::string text);

  std::string TimerText() const;  // read by the window and the status page

  // Runs on the writing thread after each SetPortStatus, SetListenerStatus and
  // SetConnectionEvent, outside the lock, so that it may take the lines at once: the headless
  // log prints them then instead of looking for them twice a second. Set before any writer runs.
  void SetLogListener(std::function<void()> listener) { listener_ = std::move(listener); }

  // Every text given to SetPortStatus, SetListenerStatus and SetConnectionEvent since the last
  // call, in the order written. One consumer takes them.
  LogLines TakeLogLines();

 private:
  void AppendLogLine(std::string text);  // with mutex_ held
  void Tell() const;                     // without it

  mutable std::mutex mutex_;
  std::string timerText_;
  BoundedLines log_{kLogCapacity};  // only the bound drops lines: all stand before the oldest
  std::function<void()> listener_;
};

}  // namespace vask
