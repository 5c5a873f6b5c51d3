// vask-bench-load: the load program of scripts/bench.sh. Prints "key=value" lines.
//   rounds --figure F --target NAME,KIND,WHERE,REQUEST[,EXPECT[,SETUP]]... [--pid P]
//          [--cpu NAME=PID]...
//          KIND: tty (WHERE a device path), tcp (WHERE a port), gateway (a port; notice first)
//   session --port P --request R [--setup R] --count N
//   idle --name N --pid P [--port P]... [--seconds S]
//   admission --port P [--count N]
//   blocked --port P --request R --serial-port P --silent R [--count N]
//   loaded --port P --request R --serial-port P --serial-request R [--rounds N] [--count N]
//   echo --port P
#include <CLI/CLI.hpp>
#include <cstdio>
#include <sstream>

#include "line_client.h"
#include "load_figures.h"

namespace vask::bench {
namespace {

// NAME,KIND,WHERE,REQUEST[,EXPECT[,SETUP]]; the error text, or empty.
std::string ParseTarget(const std::string& spec, Target& target) {
  // Fields are split at every comma, so no field can hold one itself. An empty field in the middle
  // still counts: "A,gateway,10000,R,,S" gives six parts, with an empty expect (any reply passes)
  // and setup "S". A trailing comma adds no part, because getline finds nothing after it.
  std::vector<std::string> parts;
  std::istringstream in(spec);
  for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
  if (parts.size() < 4 || parts.size() > 6) {
    return "expected NAME,KIND,WHERE,REQUEST[,EXPECT[,SETUP]]";
  }
  target.name = parts[0];
  target.request = parts[3];
  if (parts.size() >= 5) target.expect = parts[4];
  if (parts.size() == 6) target.setup = parts[5];
  // A tty target returns before the port is parsed, so port stays 0 and notice false; a filled
  // ttyPath is what marks a device target.
  if (parts[1] == "tty") {
    target.ttyPath = parts[2];
    return {};
  }
  if (parts[1] != "tcp" && parts[1] != "gateway") return "kind must be tty, tcp or gateway";
  target.port = static_cast<std::uint16_t>(std::stoul(parts[2]));
  target.notice = parts[1] == "gateway";
  return {};
}

// Option values as CLI11 stores them. The options are bound to these fields by reference, so the
// object must outlive the parse, and a field whose option is absent keeps the default given here.
// Subcommands share fields, which works because one run takes exactly one of them.
struct Raw {
  RoundsPlan plan;
  std::vector<std::string> targets;
  std::vector<std::string> cpu;
  std::vector<std::uint16_t> ports;
  std::uint16_t port = 0;
  std::uint16_t serialPort = 0;
  std::uint16_t otherSerialPort = 0;
  std::string request;
  std::string silent;
  std::string serialRequest;
  std::string setup;
  std::string name = "none";
  // Optional for rounds, where 0 means no gateway CPU is measured, but required for idle.
  pid_t pid = 0;
  int count = 1000;
  int seconds = 10;
};

// Turns the target and CPU strings into the plan, then runs it. A malformed spec returns 2 before
// any round starts, which keeps it apart from the 1 that RunRounds gives for a target that failed.
int RunRoundsOf(Raw& raw) {
  for (const std::string& spec : raw.targets) {
    Target target;
    if (const std::string error = ParseTarget(spec, target); !error.empty()) {
      std::fprintf(stderr, "--target %s: %s\n", spec.c_str(), error.c_str());
      return 2;
    }
    raw.plan.targets.push_back(target);
  }
  raw.plan.gatewayPid = raw.pid;
  for (const std::string& cpu : raw.cpu) {
    // The first '=' splits the pair: "relay=4242" has it at index 5, giving the key "relay" and
    // the pid 4242. A name given twice keeps its last pid.
    const std::size_t equals = cpu.find('=');
    if (equals == std::string::npos) {
      std::fprintf(stderr, "--cpu %s: expected NAME=PID\n", cpu.c_str());
      return 2;
    }
    raw.plan.cpuOf[cpu.substr(0, equals)] = std::stoi(cpu.substr(equals + 1));
  }
  return RunRounds(raw.plan);
}

// The subcommands main has to tell apart. The CLI::App passed to AddCommands owns them, so the
// pointers are valid only while it lives. The echo command has no entry, since main reaches it
// when none of these was chosen.
struct Commands {
  CLI::App* rounds;
  CLI::App* session;
  CLI::App* idle;
  CLI::App* admission;
  CLI::App* blocked;
  CLI::App* loaded;
};

CLI::App* AddRounds(CLI::App& cli, Raw& raw) {
  auto* rounds = cli.add_subcommand("rounds", "floors and gateways in interleaved rounds");
  rounds->add_option("--figure", raw.plan.figure)->required();
  // Repeated options append in command-line order, and RunRoundsOf keeps it, so this is also the
  // order of the targets within a round.
  rounds->add_option("--target", raw.targets)->required();
  rounds->add_option("--rounds", raw.plan.rounds);
  // Goes to plan.count, whereas the other subcommands with a --count fill raw.count.
  rounds->add_option("--count", raw.plan.count);
  rounds->add_option("--warmup", raw.plan.warmup);
  rounds->add_option("--pid", raw.pid, "the gateway, whose CPU its targets' rounds cost");
  rounds->add_option("--cpu", raw.cpu, "NAME=PID: the process whose CPU target NAME costs");
  return rounds;
}

CLI::App* AddIdle(CLI::App& cli, Raw& raw) {
  auto* idle = cli.add_subcommand("idle", "CPU of an idle gateway");
  idle->add_option("--name", raw.name);
  idle->add_option("--pid", raw.pid)->required();
  // Not required: without it the list stays empty and the figure is taken with no client
  // connected.
  idle->add_option("--port", raw.ports);
  idle->add_option("--seconds", raw.seconds);
  return idle;
}

CLI::App* AddBlocked(CLI::App& cli, Raw& raw) {
  auto* blocked = cli.add_subcommand("blocked", "a backplane request behind a silent device");
  blocked->add_option("--port", raw.port)->required();
  blocked->add_option("--request", raw.request)->required();
  blocked->add_option("--serial-port", raw.serialPort)->required();
  blocked->add_option("--silent", raw.silent)->required();
  blocked->add_option("--count", raw.count);
  return blocked;
}

CLI::App* AddLoaded(CLI::App& cli, Raw& raw) {
  auto* loaded = cli.add_subcommand("loaded", "backplane requests beside serial traffic");
  loaded->add_option("--port", raw.port)->required();
  loaded->add_option("--request", raw.request)->required();
  loaded->add_option("--serial-port", raw.serialPort)->required();
  loaded->add_option("--other-serial-port", raw.otherSerialPort,
                     "another gateway's port 10003, loaded in alternate rounds");
  loaded->add_option("--serial-request", raw.serialRequest)->required();
  // The round count is kept in the plan while the request count below is raw.count; main reads the
  // same pair when it builds the LoadedPlan.
  loaded->add_option("--rounds", raw.plan.rounds);
  loaded->add_option("--count", raw.count);
  return loaded;
}

Commands AddCommands(CLI::App& cli, Raw& raw) {
  Commands commands{};
  commands.rounds = AddRounds(cli, raw);
  commands.session = cli.add_subcommand("session", "one admitted connection, driven from stdin");
  commands.session->add_option("--port", raw.port)->required();
  commands.session->add_option("--request", raw.request)->required();
  commands.session->add_option("--count", raw.count);
  commands.session->add_option("--setup", raw.setup);
  commands.idle = AddIdle(cli, raw);
  commands.admission = cli.add_subcommand("admission", "time to the admission notice");
  commands.admission->add_option("--port", raw.port)->required();
  commands.admission->add_option("--count", raw.count);
  commands.blocked = AddBlocked(cli, raw);
  commands.loaded = AddLoaded(cli, raw);
  auto* echo = cli.add_subcommand("echo", "a TCP echo server on 127.0.0.1");
  echo->add_option("--port", raw.port)->required();
  return commands;
}

}  // namespace
}  // namespace vask::bench

int main(int argc, char** argv) {
  using namespace vask::bench;
  CLI::App cli("The load program of the gateway benchmarks", "vask-bench-load");
  // Exactly one subcommand must be given, which is what lets the end of main take echo for
  // granted.
  cli.require_subcommand(1);
  Raw raw;
  const Commands commands = AddCommands(cli, raw);
  // On a parse error or a help request this macro returns from main with CLI11's exit code, so the
  // code below sees only a complete set of options.
  CLI11_PARSE(cli, argc, argv);

  // A CLI::App converts to true when its subcommand was given on the command line.
  if (*commands.rounds) return RunRoundsOf(raw);
  if (*commands.session) return RunSession(raw.port, raw.request, raw.setup, raw.count);
  if (*commands.idle) return RunIdle(raw.name, raw.pid, raw.ports, raw.seconds);
  if (*commands.admission) return RunAdmission(raw.port, raw.count);
  if (*commands.loaded) {
    // Filled by position, so the order must follow LoadedPlan's fields. Both serial ports have the
    // same type, and swapping them would still compile.
    return RunLoaded({raw.port, raw.request, raw.serialPort, raw.otherSerialPort, raw.serialRequest,
                      raw.plan.rounds, raw.count});
  }
  if (*commands.blocked) {
    return RunBlocked(raw.port, raw.request, raw.serialPort, raw.silent, raw.count);
  }
  return RunEchoServer(raw.port);
}
