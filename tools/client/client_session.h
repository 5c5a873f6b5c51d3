#pragma once
// One connection as vask-client works it: the admission notice read and explained, then each
// line sent and its reply printed, and the exit code that the whole exchange earned.
#include <ostream>
#include <string>
#include <string_view>

#include "tools/client/gateway_connection.h"
#include "tools/client/line_source.h"
#include "tools/client/reply_output.h"

namespace vask::tools {

// Writes "vask-client: TEXT" on err.
void Say(std::ostream& err, const std::string& text);

enum class Admission {
  kAdmitted,  // "!011", or "!01F" with the connection kept (the COM port could not be opened)
  kRefused,   // "!01F" and the close: another client is being served on this port
  kNoGateway  // no notice in time, or the connection closed at once
};

class ClientSession {
 public:
  // timeoutMs: the wait for the admission notice and for each reply.
  ClientSession(GatewayConnection& connection, int timeoutMs, ReplyOutput& replies,
                std::ostream& err)
      : c_(connection), timeoutMs_(timeoutMs), replies_(replies), err_(err) {}

  // interactive: "!011" is said too (elsewhere it would only clutter standard error).
  Admission Admit(bool interactive);
  // Sends each line and prints its reply; with placeholders, a reply that did not come gets
  // its placeholder line. The exit code.
  int Serve(LineSource& lines, bool placeholders);

 private:
  int Exchange(const std::string& line, bool placeholders);
  int Print(const std::string& reply);
  int Ended(std::string_view ending, ReadResult got);
  void ReportLate();
  int Gone();

  GatewayConnection& c_;
  int timeoutMs_;
  ReplyOutput& replies_;
  std::ostream& err_;
  bool over_ = false;  // the connection is gone, or a line ended the gateway: send no more
};

}  // namespace vask::tools
