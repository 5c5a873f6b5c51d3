// vask-client against the real gateway: started on free ports, stopped by its PID.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gateway/network_startup.h"
#include "platform/clock.h"
#include "tests/support/gateway_process.h"
#include "tests/support/loopback_client.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_gateway.h"
#include "tests/support/tool_run.h"
#include "tools/client/client_tool.h"

namespace vask::test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

using Outcome = ToolOutcome;

// COM3's device knows two commands, one answered with a terminal's clear-screen sequence and a
// bell; it leaves every other command unanswered, which the gateway answers with "?" and the
// command's address.
constexpr const char* kCom3Device =
    "[com3]\n"
    "baud = 115200\n"
    "[com3.reply]\n"
    "\"$01M\" = \"!01QX217\"\n"
    "\"$01C\" = \"!01\\u001b[2J\\u0007X\"\n";
constexpr const char* kControlRequest = ":0A000001F4$01C";
constexpr std::string_view kControlReply = "!01\x1b[2J\x07X";
constexpr std::string_view kControlReplyEscaped = "!01\\x1B[2J\\x07X";

// One run of the client and what it must end with.
struct RunCase {
  int port;
  std::vector<std::string> args;
  int code;
  const char* out;
  const char* err;  // a part of standard error
};

// Pauses take no time and are counted; the first one runs onFirstPause.
class PauseHook final : public Clock {
 public:
  std::uint32_t TickMs() override { return 0; }
  WallTime LocalTime() override { return {}; }
  MonotonicTime Now() override { return {}; }
  UtcTime UtcNow() override { return {}; }
  void PauseMs(std::uint32_t ms) override {
    pauses.push_back(ms);
    if (pauses.size() == 1 && onFirstPause) onFirstPause();
  }

  std::vector<std::uint32_t> pauses;
  std::function<void()> onFirstPause;
};

class ClientTest : public testing::Test {
 protected:
  void StartGateway(const std::string& backplaneToml = "") {
    MakeZeroFile(dir / "SlotIO.io", 33600);
    std::ofstream(dir / "com3.toml") << kCom3Device;
    std::vector<std::string> extra = {"--backplane=sim",
                                      "--serial=sim:" + (dir / "com3.toml").string()};
    if (!backplaneToml.empty()) {
      std::ofstream(dir / "controller.toml") << backplaneToml;
      extra[0] = "--backplane=sim:" + (dir / "controller.toml").string();
    }
    gateway.emplace(LoopbackGatewayArgs(VASK_GATEWAY_PROGRAM, dir.Path(), offset, extra));
    ASSERT_TRUE(gateway->WaitForLine(kBothListening, kReadyWaitMs));
  }

  // The client in this process on a service port moved by the offset, its standard input a
  // string.
  Outcome Client(const std::vector<std::string>& args, const std::string& input = "",
                 int servicePort = kBackplaneTcpPort, bool outIsTerminal = false) {
    return ClientOn(servicePort + offset, args, input, outIsTerminal);
  }
  Outcome ClientOn(int tcpPort, std::vector<std::string> args, const std::string& input = "",
                   bool outIsTerminal = false) {
    args.insert(args.begin(), {"vask-client", "127.0.0.1", "--port", std::to_string(tcpPort)});
    std::istringstream in(input);
    return RunTool(
        [&](int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
          return tools::RunClient(argc, argv, {in, false, out, outIsTerminal, err, clock});
        },
        args);
  }

  // The client, and then the wait until the gateway has closed its connection: the gateway
  // takes the next client on that port only then.
  Outcome ClientToTheEnd(const std::vector<std::string>& args, int servicePort,
                         bool outIsTerminal = false) {
    const std::size_t seen = gateway->Lines().size();
    Outcome run = Client(args, "", servicePort, outIsTerminal);
    const char* closed = servicePort == kSerialTcpPort ? "and COM3 closed." : "and COM1 closed.";
    EXPECT_TRUE(gateway->WaitForLine(closed, kReadyWaitMs, seen)) << args[0];
    return run;
  }

  TempDir dir;
  int offset = FreePortOffset();
  std::optional<GatewayProcess> gateway;
  PauseHook clock;
};

TEST_F(ClientTest, PrintsEachReplyOnItsOwnLineFromArgumentsOrStandardInput) {
  StartGateway();
  const Outcome arguments = ClientToTheEnd({"$01M", "$01Z3", "$01S3N"}, kBackplaneTcpPort);
  EXPECT_EQ(arguments.code, tools::kClientAllAnswered) << arguments.err;
  EXPECT_EQ(arguments.out, "!01Xelvor7120\n!01\n!01QY305\n");
  EXPECT_EQ(arguments.err, "");  // !011 says nothing outside a terminal

  // CR LF and LF line ends alike; blank lines are not sent.
  const Outcome script = Client({}, "$01M\r\n\n$01Z3\n#010\n$01F");
  EXPECT_EQ(script.code, tools::kClientErrorReply) << script.err;  // the module's ?00
  EXPECT_EQ(script.out, "!01Xelvor7120\n!01\n?00\n!01A5.01\n");
}

// The exit code says whether every reply came and none was an error reply; the output keeps
// one line per command, a lone CR standing for a reply that did not come.
TEST_F(ClientTest, ExitCodeTellsErrorRepliesFromMissingOnesAndEachCommandKeepsItsLine) {
  const RunCase cases[] = {
      {kBackplaneTcpPort,
       {"$01M", "$01F"},
       tools::kClientAllAnswered,
       "!01Xelvor7120\n!01A5.01\n",
       ""},
      {kSerialTcpPort, {":0A000001F4$01M"}, tools::kClientAllAnswered, "!01QX217\n", ""},
      // the gateway's own error reply; the commands after it are still sent
      {kBackplaneTcpPort,
       {"$01M", "$0", "$01F"},
       tools::kClientErrorReply,
       "!01Xelvor7120\n?01100\n!01A5.01\n",
       ""},
      // a module's error reply, relayed
      {kBackplaneTcpPort, {"$01Z3", "#010"}, tools::kClientErrorReply, "!01\n?00\n", ""},
      // the pass-through's reply for a device that did not answer
      {kSerialTcpPort, {":0A000001F4$07M"}, tools::kClientErrorReply, "?07\n", ""},
      // ~01HR0 is answered by nothing at all; the next command still gets its own reply
      {kBackplaneTcpPort,
       {"--timeout", "200", "~01HR0", "$01M"},
       tools::kClientReplyMissing,
       "\r\n!01Xelvor7120\n",
       "no reply to ~01HR0 within 200 ms"},
      // a missing reply outranks an error reply
      {kBackplaneTcpPort,
       {"--timeout", "200", "$0", "~01HR0"},
       tools::kClientReplyMissing,
       "?01100\n\r\n",
       "no reply to ~01HR0"},
  };
  StartGateway();
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Outcome run = ClientToTheEnd(c.args, c.port);
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_THAT(run.err, HasSubstr(c.err));
  }
}

TEST_F(ClientTest, SaysWhat01FMeans) {
  StartGateway("[backplane]\nopen_result = 1\n");  // COM1 held by another program
  const Outcome occupied = Client({"$01M", "$01O"});
  EXPECT_EQ(occupied.code, tools::kClientAllAnswered);
  EXPECT_THAT(occupied.err,
              HasSubstr("!01F: admitted, but the gateway could not open the COM port"));
  EXPECT_EQ(occupied.out, "!01Xelvor7120\n!01FFFFFFFF\n");

  // The port is taken: refused and closed.
  const UniqueFd first = ConnectLoopback(kSerialTcpPort + offset);
  ASSERT_EQ(ReadReply(first.Get()), "!011\r");
  const Outcome refused = Client({":0A000001F4$01M"}, "", kSerialTcpPort);
  EXPECT_EQ(refused.code, tools::kClientErrorReply);
  EXPECT_THAT(refused.err, HasSubstr("!01F: refused, another client is being served"));
  EXPECT_THAT(refused.err, HasSubstr("--retry N"));
  EXPECT_EQ(refused.out, "");
  EXPECT_TRUE(clock.pauses.empty());  // no --retry, no second try
}

TEST_F(ClientTest, RetriesARefusedAdmissionAfterAPauseUntilItsTriesAreSpent) {
  StartGateway();
  std::optional<UniqueFd> holder = ConnectLoopback(kSerialTcpPort + offset);
  ASSERT_EQ(ReadReply(holder->Get()), "!011\r");

  const Outcome spent = Client({"--retry", "2", ":0A000001F4$01M"}, "", kSerialTcpPort);
  EXPECT_EQ(spent.code, tools::kClientErrorReply);
  EXPECT_THAT(clock.pauses, ElementsAre(1000, 1000));
  EXPECT_THAT(spent.err, HasSubstr("trying again in 1000 ms (2 of 2)"));
  EXPECT_EQ(spent.out, "");

  // The holder leaves during the first pause: the second try is admitted.
  clock.pauses.clear();
  const std::size_t seen = gateway->Lines().size();
  clock.onFirstPause = [&] {
    holder.reset();
    EXPECT_TRUE(gateway->WaitForLine("and COM3 closed.", kReadyWaitMs, seen));
  };
  const Outcome admitted = Client({"--retry", "5", ":0A000001F4$01M"}, "", kSerialTcpPort);
  EXPECT_EQ(admitted.code, tools::kClientAllAnswered) << admitted.err;
  EXPECT_EQ(admitted.out, "!01QX217\n");
  EXPECT_THAT(clock.pauses, ElementsAre(1000));
}

// A line that ends the gateway has no reply; the close is its answer. A gateway that ends
// after another command leaves the rest unsent: 4, the output is short.
TEST_F(ClientTest, AnEndingLineEndsWith0AndAnEarlyEndWith4) {
  const RunCase cases[] = {
      {kBackplaneTcpPort,
       {"$01M", "q"},
       tools::kClientAllAnswered,
       "!01Xelvor7120\n",
       "the gateway ends (a line beginning with q)"},
      {kSerialTcpPort,
       {":0A000001F4$AAEX1"},
       tools::kClientAllAnswered,
       "",
       "the gateway ends (a pass-through exit command)"},
      // the exit command answers !01 and ends the gateway
      {kBackplaneTcpPort,
       {"$01E01", "$01M"},
       tools::kClientConnectionFailed,
       "!01\n",
       "the gateway closed the connection"},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.args.back());
    StartGateway();
    const Outcome run = Client(c.args, "", c.port);
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_THAT(run.err, HasSubstr(c.err));
    EXPECT_EQ(gateway->WaitForExit(kReadyWaitMs), 0);
  }
}

// Replies as they came into a pipe, escaped onto a terminal: a device must not be able to
// drive the operator's terminal. Either way can be asked for.
TEST_F(ClientTest, ControlCharactersInAReplyAreEscapedOnATerminalOrWhenAsked) {
  struct Case {
    std::vector<std::string> options;
    bool outIsTerminal;
    std::string_view reply;
  };
  const Case cases[] = {
      {{}, false, kControlReply},
      {{}, true, kControlReplyEscaped},
      {{"--raw"}, true, kControlReply},
      {{"--escape"}, false, kControlReplyEscaped},
  };
  StartGateway();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.outIsTerminal << " " << c.options.size());
    std::vector<std::string> args = c.options;
    args.push_back(kControlRequest);
    const Outcome run = ClientToTheEnd(args, kSerialTcpPort, c.outIsTerminal);
    EXPECT_EQ(run.code, tools::kClientAllAnswered) << run.err;
    EXPECT_EQ(run.out, std::string(c.reply) + "\n");
  }
  // The placeholder of a missing reply, escaped, is still no reply's line.
  const Outcome missing = ClientToTheEnd({"--timeout", "200", "~01HR0"}, kBackplaneTcpPort, true);
  EXPECT_EQ(missing.code, tools::kClientReplyMissing);
  EXPECT_EQ(missing.out, "\\x0D\n");
}

// The real program on a pseudo-terminal: what the terminal shows, the keys typed, the end.
class TerminalProgram {
 public:
  TerminalProgram(std::vector<std::string> args, std::vector<std::string> environment) {
    // Everything the child needs is made before the fork: after it, only execve.
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    for (std::string& e : environment) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    int master = -1;
    child_ = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (child_ == 0) {
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    terminal_ = UniqueFd(master);
  }
  ~TerminalProgram() { Wait(); }
  TerminalProgram(const TerminalProgram&) = delete;
  TerminalProgram& operator=(const TerminalProgram&) = delete;

  bool Started() const { return child_ > 0; }
  // Reads what the terminal shows until text appears after the last text found (true) or the
  // terminal closes or stays silent too long (false).
  bool ShowsUp(const std::string& text) {
    for (;;) {
      if (const auto at = seen_.find(text, from_); at != std::string::npos) {
        from_ = at + text.size();
        return true;
      }
      if (!WaitForReadable(terminal_.Get())) return false;
      char buffer[256];
      const long n = ::read(terminal_.Get(), buffer, sizeof buffer);
      if (n <= 0) return false;  // the child has gone
      seen_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  // Keys typed while the terminal is still in its line mode would be taken by the line
  // discipline (Ctrl-D as an end of file that the editor never sees): wait until the editor has
  // switched it to character mode, its sign that it is reading.
  void Type(std::string_view keys) {
    ASSERT_TRUE(EditorReads()) << Seen();
    ASSERT_EQ(::write(terminal_.Get(), keys.data(), keys.size()), static_cast<long>(keys.size()));
  }
  // Reads on until the terminal closes (or stays silent), then the exit status.
  int Wait() {
    if (child_ <= 0) return -1;
    ShowsUp(std::string(1, '\0'));
    ::kill(child_, SIGKILL);  // harmless when it has ended; ends it when it has not
    int status = -1;
    ::waitpid(child_, &status, 0);
    child_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& Seen() const { return seen_; }

 private:
  bool EditorReads() const {
    for (int waitedMs = 0; waitedMs < kReadyWaitMs; ++waitedMs) {
      termios mode{};
      if (::tcgetattr(terminal_.Get(), &mode) != 0) return false;
      if ((mode.c_lflag & ICANON) == 0) return true;
      ::poll(nullptr, 0, 1);
    }
    return false;
  }

  pid_t child_ = -1;
  UniqueFd terminal_;
  std::string seen_;
  std::size_t from_ = 0;  // where the next text to wait for may begin
};

// Interactive: the line editor's prompt, a reply, Ctrl-D, and the history it keeps.
TEST_F(ClientTest, OnATerminalItPromptsAnswersAndKeepsTheHistory) {
  StartGateway();
  const std::string port = std::to_string(kBackplaneTcpPort + offset);
  TerminalProgram program({VASK_CLIENT_PROGRAM, "127.0.0.1", "--port", port},
                          {"HOME=" + dir.Path().string(), "TERM=dumb"});
  ASSERT_TRUE(program.Started());
  const std::string prompt = "127.0.0.1:" + port + "> ";
  ASSERT_TRUE(program.ShowsUp(prompt)) << program.Seen();
  EXPECT_THAT(program.Seen(), HasSubstr("!011: admitted"));
  program.Type("$01M\r");
  EXPECT_TRUE(program.ShowsUp("!01Xelvor7120")) << program.Seen();
  EXPECT_TRUE(program.ShowsUp(prompt)) << program.Seen();  // the editor waits for the next line
  program.Type("\x04");                                    // Ctrl-D ends it
  EXPECT_EQ(program.Wait(), tools::kClientAllAnswered);
  // The line editor may put a header line of its own first.
  std::ifstream history(dir / ".vask-client-history");
  std::vector<std::string> lines;
  for (std::string line; std::getline(history, line);) lines.push_back(line);
  EXPECT_THAT(lines, Contains("$01M"));
}

// The program itself finds out that its output is a terminal.
TEST_F(ClientTest, CommandsGivenOnATerminalShowTheReplyEscaped) {
  StartGateway();
  const std::string port = std::to_string(kSerialTcpPort + offset);
  TerminalProgram program({VASK_CLIENT_PROGRAM, "127.0.0.1", "--port", port, kControlRequest},
                          {"TERM=dumb"});
  ASSERT_TRUE(program.Started());
  EXPECT_TRUE(program.ShowsUp(std::string(kControlReplyEscaped))) << program.Seen();
  EXPECT_EQ(program.Wait(), tools::kClientAllAnswered);
  EXPECT_THAT(program.Seen(), Not(HasSubstr("\x1b")));
}

TEST_F(ClientTest, NoGatewayThereOrABadCommandLineIsAClearError) {
  const Outcome nobody = Client({"$01M"});  // nothing listens at the free offset
  EXPECT_EQ(nobody.code, tools::kClientConnectionFailed);
  EXPECT_THAT(nobody.err, HasSubstr("cannot connect to 127.0.0.1:"));

  // Port 10002 closes its connections unserved; a listener that never answers sends nothing.
  StartGateway();
  const int silentPort = FreeLoopbackPort();
  const UniqueFd silent = ListenLoopback(silentPort);
  struct Case {
    int port;
    const char* err;
  };
  for (const Case& c : {Case{kIdleTcpPort + offset, "the gateway closed the connection at once"},
                        Case{silentPort, "no admission notice within 200 ms"}}) {
    const Outcome unserved = ClientOn(c.port, {"--timeout", "200", "$01M"});
    EXPECT_EQ(unserved.code, tools::kClientConnectionFailed) << c.err;
    EXPECT_THAT(unserved.err, HasSubstr(c.err));
  }

  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--timeout", "0"},
                                             {"--port", "70000"},
                                             {"--bogus"},
                                             {"--retry", "-1"},
                                             {"--raw", "--escape"}}) {
    EXPECT_EQ(Client(args).code, tools::kClientUsage) << args[0];
  }
}

}  // namespace
}  // namespace vask::test
