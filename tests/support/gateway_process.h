#pragma once
// The real vask-gateway as a child process: its standard output read line by line, its end
// awaited through the close of that output, and stopped by its PID.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace vask::test {

class GatewayProcess {
 public:
  // args[0]: the program. env: NAME=VALUE entries that replace or add to this process's
  // environment. With journal, JOURNAL_STREAM names the child's standard error, as systemd sets
  // it when that is the journal.
  explicit GatewayProcess(const std::vector<std::string>& args,
                          const std::vector<std::string>& env = {}, bool journal = false);
  ~GatewayProcess();  // kills the child if it still runs, and reaps it
  GatewayProcess(const GatewayProcess&) = delete;
  GatewayProcess& operator=(const GatewayProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // Reads standard output until a line containing text has arrived, looking at the lines from
  // index from of Lines() on: that line, or none when the output ended or timeoutMs passed first.
  std::optional<std::string> WaitForLine(std::string_view text, int timeoutMs,
                                         std::size_t from = 0);
  const std::vector<std::string>& Lines() const { return lines_; }
  // Reads everything until the child closes its output, then reaps it: the exit code, or none
  // when it did not end within timeoutMs or was ended by a signal.
  std::optional<int> WaitForExit(int timeoutMs);
  std::string Stderr() const { return errors_; }  // complete once WaitForExit has returned
  void Signal(int signal) const;
  // A reader that stalls: the output pipe shrinks to one page and is no longer read.
  void StallOutput() const;
  std::size_t OutputWaiting() const;  // bytes in the output pipe, not yet read
  // The same for standard error, which is then read only by WaitForExit.
  void StallErrors() const;
  std::size_t ErrorsWaiting() const;
  // Waits for the child's end without reading its output: the exit code, or none when it did not
  // end within timeoutMs or was ended by a signal.
  std::optional<int> WaitForExitUnread(int timeoutMs);

 private:
  bool ReadMore(int timeoutMs);  // false at the end of the output or on timeout

  pid_t pid_ = -1;
  bool reaped_ = false;
  UniqueFd out_;
  UniqueFd err_;
  std::string pending_;  // an incomplete last line
  std::vector<std::string> lines_;
  std::string errors_;
};

// The arguments that run program headless on 127.0.0.1 with the ports moved by offset and its
// data in dataDir, followed by extra.
std::vector<std::string> LoopbackGatewayArgs(const std::string& program,
                                             const std::filesystem::path& dataDir, int offset,
                                             const std::vector<std::string>& extra = {});
inline constexpr const char* kBothListening = "Server port 10003 listening for COM3 ...";

}  // namespace vask::test
