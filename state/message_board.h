#pragma once
// Mailboxes through which the worker reports events to the operator's log. The worker replaces
// a text; the log side copies each new text once (compare-and-copy), both under one mutex.
#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vask {

class MessageBoard {
 public:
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

  // The log side: when portStatus[index] differs from the one last shown, gives the status and
  // its detail line and remembers the status as shown.
  std::vector<std::string> TakeNewPortLines(int index);
  // When connectionEvent differs from the one last shown, gives it and remembers it.
  std::optional<std::string> TakeNewConnectionEvent();

 private:
  mutable std::mutex mutex_;
  std::array<std::string, 3> portStatus_;
  std::array<std::string, 3> portDetail_;
  std::array<std::string, 3> portStatusShown_;
  std::array<std::string, 3> listenerStatus_;
  std::string connectionEvent_;
  std::string connectionEventShown_;
  std::string timerText_;
};

// The new log lines in the order of one refresh of the status window: COM1's open result and
// detail, COM3's, then the connection event.
std::vector<std::string> CollectNewLogLines(MessageBoard& board);

}  // namespace vask
