#pragma once
// Mailboxes through which the worker reports events to the operator. Each mailbox holds the
// latest text; every text written to a log mailbox is also appended to one ordered, bounded log
// that the operator's log takes line by line. The worker writes and the log side reads under
// one mutex.
#include <array>
#include <cstddef>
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

  // Index 0: COM1 and port 10000; index 2: COM3 and port 10003; index 1 is never written.
  void SetPortStatus(int index, std::string status, std::string detail);
  void SetListenerStatus(int index, std::string text);
  void SetConnectionEvent(std::string text);
  void SetTimerText(std::string text);

  std::string PortStatus(int index) const;
  std::string PortDetail(int index) const;
  std::string ListenerStatus(int index) const;
  std::string ConnectionEvent() const;
  std::string TimerText() const;

  // Every text written to listenerStatus, portStatus and portDetail (status first) and
  // connectionEvent since the last call, in the order written. One consumer takes them.
  LogLines TakeLogLines();

 private:
  void AppendLogLine(const std::string& text);  // with mutex_ held

  mutable std::mutex mutex_;
  std::array<std::string, 3> portStatus_;
  std::array<std::string, 3> portDetail_;
  std::array<std::string, 3> listenerStatus_;
  std::string connectionEvent_;
  std::string timerText_;
  BoundedLines log_{kLogCapacity};  // only the bound drops lines: all stand before the oldest
};

}  // namespace vask
