#include "tools/client/client_tool.h"

#include <CLI/CLI.hpp>
#include <ostream>

#include "platform/version.h"
#include "state/service_ports.h"
#include "tools/client/gateway_connection.h"
#include "tools/client/line_source.h"

namespace vask::tools {
namespace {

constexpr const char* kProgram = "vask-client";
constexpr int kDefaultTimeoutMs = 3000;
// A client refused because the port is taken is closed right after its "!01F".
constexpr int kRefusalCloseMs = 200;

struct Args {
  std::string host;
  std::vector<std::string> commands;
  int port = kBackplaneTcpPort;
  int timeoutMs = kDefaultTimeoutMs;
};

class Session {
 public:
  Session(GatewayConnection& connection, const Args& args, const ClientIo& io)
      : c_(connection), args_(args), io_(io) {}

  // Reads the admission notice and says what it means: false when not admitted.
  bool Admitted(bool interactive) {
    std::string notice;
    const ReadResult got = c_.ReadLine(args_.timeoutMs, notice);
    if (got == ReadResult::kTimeout) {
      return Say("no admission notice within " + std::to_string(args_.timeoutMs) +
                 " ms: not a served gateway port (10000 or 10003)?");
    }
    if (got == ReadResult::kClosed) return Say("the gateway closed the connection at once");
    if (notice == "!011") {
      if (interactive) Say("!011: admitted, the COM port behind this port is open");
      return true;
    }
    if (notice != "!01F") {
      Say("unexpected admission notice: " + notice);
      return true;
    }
    if (c_.ClosesWithin(kRefusalCloseMs)) {
      return Say(
          "!01F: refused, another client is being served on this port; try again when "
          "it has gone");
    }
    Say("!01F: admitted, but the gateway could not open the COM port behind this port (another "
        "program holds it, or the device is missing): module commands will fail");
    return true;
  }

  // Sends each line and prints its reply; the exit code.
  int Serve(LineSource& lines) {
    int code = kClientAllAnswered;
    while (const auto line = lines.Next()) {
      if (line->empty()) continue;
      ReportLate();
      if (c_.Closed() || !c_.Send(*line)) return Gone();
      if (line->front() == 'q') return Quit(code);
      std::string reply;
      switch (c_.ReadLine(args_.timeoutMs, reply)) {
        case ReadResult::kLine:
          io_.out << reply << std::endl;  // at once: a script may wait for it
          break;
        case ReadResult::kTimeout:
          Say("no reply to " + *line + " within " + std::to_string(args_.timeoutMs) + " ms");
          code = kClientReplyMissing;
          break;
        case ReadResult::kClosed:
          Say("the gateway closed the connection without a reply to " + *line);
          return kClientReplyMissing;
      }
    }
    return code;
  }

 private:
  bool Say(const std::string& text) {
    io_.err << kProgram << ": " << text << std::endl;
    return false;
  }

  void ReportLate() {
    const std::string late = c_.TakeUnread();
    if (!late.empty()) Say("a late reply, after its time was up: " + late);
  }

  int Gone() {
    Say("the gateway closed the connection");
    return kClientReplyMissing;
  }

  // A line beginning with q ends the gateway; it closes without a reply.
  int Quit(int code) {
    if (c_.ClosesWithin(args_.timeoutMs)) {
      Say("the gateway ends (a line beginning with q)");
      return code;
    }
    Say("the gateway did not close after the q line");
    return kClientReplyMissing;
  }

  GatewayConnection& c_;
  const Args& args_;
  const ClientIo& io_;
};

void AddOptions(CLI::App& cli, Args& a) {
  cli.add_option("host", a.host, "the gateway's host name or address")->required();
  cli.add_option("command", a.commands,
                 "commands to send, each without its CR (none: read them from standard input, "
                 "line by line)");
  cli.add_option("-p,--port", a.port, "10000: the controller and its slots; 10003: pass-through")
      ->check(CLI::Range(1, 65535))
      ->capture_default_str();
  cli.add_option("-t,--timeout", a.timeoutMs, "how long to wait for each reply, in milliseconds")
      ->type_name("MS")
      ->check(CLI::Range(1, 3600000))
      ->capture_default_str();
  cli.set_version_flag("--version", VersionLine(kProgram), "print the version and end");
}

}  // namespace

int RunClient(int argc, const char* const* argv, const ClientIo& io) {
  CLI::App cli(
      "Sends commands to vask-gateway, adding the CR, and prints each reply on a line of its "
      "own. Exit code 0 when every command got a reply, 1 when one did not, 2 for a usage "
      "error, 3 when the gateway could not be reached or did not admit the client.",
      kProgram);
  Args a;
  AddOptions(cli, a);
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return cli.exit(e, io.out, io.err) == 0 ? kClientAllAnswered : kClientUsage;
  }
  std::string error;
  auto connection = GatewayConnection::Open(a.host, a.port, a.timeoutMs, error);
  if (!connection) {
    io.err << kProgram << ": cannot connect to " << a.host << ":" << a.port << ": " << error
           << "\n";
    return kClientNotAdmitted;
  }
  const bool interactive = a.commands.empty() && io.inIsTerminal;
  Session session(*connection, a, io);
  if (!session.Admitted(interactive)) return kClientNotAdmitted;
  const auto lines = !a.commands.empty() ? ArgumentLines(a.commands)
                     : interactive ? TerminalLines(a.host + ":" + std::to_string(a.port) + "> ")
                                   : StreamLines(io.in);
  return session.Serve(*lines);
}

}  // namespace vask::tools
