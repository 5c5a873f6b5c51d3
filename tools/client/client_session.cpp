#include "tools/client/client_session.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "passthrough/exit_commands.h"
#include "platform/printable.h"
#include "tools/client/client_tool.h"

namespace vask::tools {
namespace {

// A client refused because the port is taken is closed right after its "!01F".
constexpr int kRefusalCloseMs = 200;

// What a line that ends the gateway without a reply is, for the message; none for any other.
std::optional<std::string_view> EndingOf(std::string_view line) {
  if (line.front() == 'q') return "a line beginning with q";
  if (CarriesExitCommand(line)) return "a pass-through exit command";
  return std::nullopt;
}

}  // namespace

void Say(std::ostream& err, const std::string& text) {
  err << "vask-client: " << text << std::endl;
}

Admission ClientSession::Admit(bool interactive) {
  std::string notice;
  const ReadResult got = c_.ReadLine(timeoutMs_, notice);
  if (got == ReadResult::kTimeout) {
    Say(err_, "no admission notice within " + std::to_string(timeoutMs_) +
                  " ms: not a served gateway port (10000 or 10003)?");
    return Admission::kNoGateway;
  }
  if (got == ReadResult::kClosed) {
    Say(err_, "the gateway closed the connection at once");
    return Admission::kNoGateway;
  }
  if (notice == "!011") {
    if (interactive) Say(err_, "!011: admitted, the COM port behind this port is open");
    return Admission::kAdmitted;
  }
  if (notice != "!01F") {
    Say(err_, "unexpected admission notice: " + Printable(notice));
    return Admission::kAdmitted;
  }
  if (c_.ClosesWithin(kRefusalCloseMs)) {
    Say(err_, "!01F: refused, another client is being served on this port");
    return Admission::kRefused;
  }
  Say(err_,
      "!01F: admitted, but the gateway could not open the COM port behind this port (another "
      "program holds it, or the device is missing): module commands will fail");
  return Admission::kAdmitted;
}

int ClientSession::Serve(LineSource& lines, bool placeholders) {
  int code = kClientAllAnswered;
  while (!over_) {
    const auto line = lines.Next();
    if (!line) break;
    if (line->empty()) continue;
    ReportLate();
    const bool sent = !c_.Closed() && c_.Send(*line);
    code = std::max(code, sent ? Exchange(*line, placeholders) : Gone());
  }
  return code;
}

int ClientSession::Exchange(const std::string& line, bool placeholders) {
  std::string reply;
  const ReadResult got = c_.ReadLine(timeoutMs_, reply);
  if (got == ReadResult::kLine) return Print(reply);
  if (const auto ending = EndingOf(line)) return Ended(*ending, got);
  if (got == ReadResult::kTimeout) {
    if (placeholders) replies_.PrintPlaceholder();
    Say(err_, "no reply to " + Printable(line) + " within " + std::to_string(timeoutMs_) + " ms");
    return kClientReplyMissing;
  }
  // No placeholder: whether the close came before this line was sent or after is a race, and
  // the output is short of the lines not sent anyway.
  over_ = true;
  Say(err_, "the gateway closed the connection without a reply to " + Printable(line) +
                (reply.empty() ? "" : " (it sent \"" + Printable(reply) + "\" without a CR)"));
  return kClientConnectionFailed;
}

int ClientSession::Print(const std::string& reply) {
  replies_.Print(reply);
  return IsErrorReply(reply) ? kClientErrorReply : kClientAllAnswered;
}

// A line that ends the gateway gets no reply: the close is its answer, and nothing follows it.
int ClientSession::Ended(std::string_view ending, ReadResult got) {
  over_ = true;
  if (got == ReadResult::kClosed) {
    Say(err_, "the gateway ends (" + std::string(ending) + ")");
    return kClientAllAnswered;
  }
  Say(err_, "the gateway did not close within " + std::to_string(timeoutMs_) + " ms after " +
                std::string(ending));
  return kClientReplyMissing;
}

void ClientSession::ReportLate() {
  const std::string late = c_.TakeUnread();
  if (!late.empty()) Say(err_, "a late reply, after its time was up: " + Printable(late));
}

int ClientSession::Gone() {
  over_ = true;
  Say(err_, "the gateway closed the connection; the remaining commands are not sent");
  return kClientConnectionFailed;
}

}  // namespace vask::tools
