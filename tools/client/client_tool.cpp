/*
 * Turns a command line into one client run: the options are parsed into a single Args, one
 * ReplyOutput is set up from them, and the connect loop does the rest. Each attempt opens a fresh
 * connection with a fresh session on top and asks for admission. Once admitted, the session serves
 * the lines from one source, and its exit code becomes the program's. Only a refused admission
 * leads to another attempt; a failed connect or a missing notice ends the run. Streams and clock
 * come in through ClientIo.
 */
#include "tools/client/client_tool.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>

#include "platform/version.h"
#include "state/service_ports.h"
#include "tools/client/client_session.h"
#include "tools/client/gateway_connection.h"
#include "tools/client/line_source.h"
#include "tools/client/reply_output.h"

namespace vask::tools {
namespace {

constexpr const char* kProgram = "vask-client";
constexpr int kDefaultTimeoutMs = 3000;
// Between refused admissions: about as long as another script's short session holds a port
// (the admission's slot scan and a few exchanges), and few enough refusals, each a warning in
// the gateway's journal, for a client that waits its turn.
constexpr std::uint32_t kRetryPauseMs = 1000;

struct Args {
  std::string host;
  std::vector<std::string> commands;
  int port = kBackplaneTcpPort;
  // One limit for three waits: the connect to each address, the admission notice and each reply.
  int timeoutMs = kDefaultTimeoutMs;
  int retries = 0;
  bool raw = false;
  bool escape = false;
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
  cli.add_option("--retry", a.retries,
                 "when another client holds the port, try again up to N times, " +
                     std::to_string(kRetryPauseMs) + " ms apart")
      ->type_name("N")
      ->check(CLI::Range(0, 100000));
  CLI::Option* raw = cli.add_flag("--raw", a.raw, "print replies as they came, even to a terminal");
  // Giving both flags is a parse error, so --escape and --raw never reach RunClient's choice
  // together.
  cli.add_flag("--escape", a.escape,
               "show control characters in replies escaped (\\xNN), even when not to a terminal")
      ->excludes(raw);
  cli.set_version_flag("--version", VersionLine(kProgram), "print the version and end");
}

// Commands on the command line win, so standard input is then left unread. The terminal prompt
// names the port in use: host gw with port 10003 gives "gw:10003> ".
std::unique_ptr<LineSource> LinesFor(const Args& a, const ClientIo& io, bool interactive) {
  if (!a.commands.empty()) return ArgumentLines(a.commands);
  if (interactive) return TerminalLines(a.host + ":" + std::to_string(a.port) + "> ");
  return StreamLines(io.in);
}

// Connects and serves the lines; after a refused admission again, while retries are left.
int ConnectAndServe(const Args& a, const ClientIo& io, ReplyOutput& replies) {
  const bool interactive = a.commands.empty() && io.inIsTerminal;
  for (int attempt = 1;; ++attempt) {
    auto connection = GatewayConnection::Open(a.host, a.port, a.timeoutMs);
    if (!connection) {
      Say(io.err,
          "cannot connect to " + a.host + ":" + std::to_string(a.port) + ": " + connection.Error());
      return kClientConnectionFailed;
    }
    ClientSession session(*connection, a.timeoutMs, replies, io.err);
    switch (session.Admit(interactive)) {
      case Admission::kAdmitted:
        // The source is made only after admission, so a refused attempt takes nothing from
        // standard input. It is a temporary that lives until Serve returns. Placeholders are for
        // scripts, which can then still match output lines to commands after a timeout.
        return session.Serve(*LinesFor(a, io, interactive), !interactive);
      case Admission::kNoGateway:
        return kClientConnectionFailed;
      case Admission::kRefused:
        break;
    }
    // attempt counts from 1. With --retry 2 the first and second refusals pause ("1 of 2", "2 of
    // 2") and the third gives up, so three connections are made in all. With 0 the first refusal
    // ends the run.
    if (attempt > a.retries) {
      if (a.retries == 0) Say(io.err, "try again when it has gone, or wait for it with --retry N");
      return kClientErrorReply;
    }
    Say(io.err, "trying again in " + std::to_string(kRetryPauseMs) + " ms (" +
                    std::to_string(attempt) + " of " + std::to_string(a.retries) + ")");
    io.clock.PauseMs(kRetryPauseMs);
  }
}

}  // namespace

int RunClient(int argc, const char* const* argv, const ClientIo& io) {
  CLI::App cli(
      "Sends commands to vask-gateway, adding the CR, and prints each reply on a line of its "
      "own. Exit code 0 when every reply came and none is an error reply (one that begins "
      "with ?), 1 when one is or the admission was refused, 2 for a usage error, 3 when a "
      "reply did not come in time (a line holding one CR stands for it), 4 when no gateway "
      "was reached or it closed the connection early.",
      kProgram);
  Args a;
  AddOptions(cli, a);
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version arrive here as exceptions too, and exit() returns 0 for them after
    // printing. CLI11's own codes for real errors are folded into the one usage code.
    return cli.exit(e, io.out, io.err) == 0 ? kClientAllAnswered : kClientUsage;
  }
  // Escaping is on for a terminal unless --raw is given; piped output stays as it came unless
  // --escape asks otherwise.
  ReplyOutput replies(io.out, a.escape || (io.outIsTerminal && !a.raw));
  return ConnectAndServe(a, io, replies);
}

}  // namespace vask::tools
