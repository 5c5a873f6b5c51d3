#pragma once
// How the worker reports events to the operator: the texts of the port, listener and
// connection mailboxes go to one ordered, bounded log that the operator's log takes line by
// line, under one mutex. The latest idle time is a number the worker stores often and the
// readers format when they show it: a word, without the lock.
#include <atomic>
#include <cstddef>
#include <cstdint>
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
  void SetTimerMs(std::int32_t ms);

  // The latest idle time in decimal, empty before the first; read by the window and the status
  // page.
  std::string TimerText() const;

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

  // Beyond any std::int32_t: no time stored yet.
  static constexpr std::int64_t kNoTimer = std::int64_t{1} << 40;

  mutable std::mutex mutex_;
  std::atomic<std::int64_t> timerMs_{kNoTimer};
  BoundedLines log_{kLogCapacity};  // only the bound drops lines: all stand before the oldest
  std::function<void()> listener_;
};

}  // namespace vask
