// vask-client against the real gateway: started on free ports, stopped by its PID.
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gateway/network_startup.h"
#include "tests/support/gateway_process.h"
#include "tests/support/loopback_client.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_gateway.h"
#include "tests/support/tool_run.h"
#include "tools/client/client_tool.h"

namespace vask::test {
namespace {

using testing::Contains;
using testing::HasSubstr;

using Outcome = ToolOutcome;

class ClientTest : public testing::Test {
 protected:
  void StartGateway(const std::string& controllerToml = "") {
    MakeZeroFile(dir / "SlotIO.io", 33600);
    std::vector<std::string> extra;
    if (!controllerToml.empty()) {
      std::ofstream(dir / "controller.toml") << controllerToml;
      extra.push_back("--backplane=sim:" + (dir / "controller.toml").string());
    }
    gateway.emplace(LoopbackGatewayArgs(VASK_GATEWAY_PROGRAM, dir.Path(), offset, extra));
    ASSERT_TRUE(gateway->WaitForLine(kBothListening, kReadyWaitMs));
  }

  // The client in this process, its standard input a string.
  Outcome Client(std::vector<std::string> args, const std::string& input = "",
                 int servicePort = kBackplaneTcpPort) {
    args.insert(args.begin(),
                {"vask-client", "127.0.0.1", "--port", std::to_string(servicePort + offset)});
    std::istringstream in(input);
    return RunTool(
        [&](int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
          return tools::RunClient(argc, argv, {in, false, out, err});
        },
        args);
  }

  TempDir dir;
  int offset = FreePortOffset();
  std::optional<GatewayProcess> gateway;
};

TEST_F(ClientTest, PrintsEachReplyOnItsOwnLineFromArgumentsOrStandardInput) {
  StartGateway();
  const Outcome arguments = Client({"$01M", "$01Z3", "$01S3N"});
  EXPECT_EQ(arguments.code, tools::kClientAllAnswered) << arguments.err;
  EXPECT_EQ(arguments.out, "!01Xelvor7120\n!01\n!01QY305\n");
  EXPECT_EQ(arguments.err, "");  // !011 says nothing outside a terminal

  // The gateway takes the next client once it has closed the last one.
  ASSERT_TRUE(gateway->WaitForLine("and COM1 closed.", kReadyWaitMs));
  // CR LF and LF line ends alike; blank lines are not sent.
  const Outcome script = Client({}, "$01M\r\n\n$01Z3\n#010\n$01F");
  EXPECT_EQ(script.code, tools::kClientAllAnswered) << script.err;
  EXPECT_EQ(script.out, "!01Xelvor7120\n!01\n?00\n!01A5.01\n");
}

TEST_F(ClientTest, AMissingReplyIsReportedAndTheNextCommandStillGetsItsOwn) {
  StartGateway();
  // ~01HR0 is answered by nothing at all.
  const Outcome run = Client({"--timeout", "200", "~01HR0", "$01M"});
  EXPECT_EQ(run.code, tools::kClientReplyMissing);
  EXPECT_EQ(run.out, "!01Xelvor7120\n");
  EXPECT_THAT(run.err, HasSubstr("no reply to ~01HR0 within 200 ms"));
}

TEST_F(ClientTest, PassesThroughOnPort10003) {
  StartGateway();
  const Outcome run = Client({":0A000001F4$01M"}, "", kSerialTcpPort);
  EXPECT_EQ(run.code, tools::kClientAllAnswered) << run.err;
  EXPECT_EQ(run.out, "!01QX217\n");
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
  EXPECT_EQ(refused.code, tools::kClientNotAdmitted);
  EXPECT_THAT(refused.err, HasSubstr("!01F: refused, another client is being served"));
  EXPECT_EQ(refused.out, "");
}

TEST_F(ClientTest, AQLineEndsTheGatewayAndTheClientWithCode0) {
  StartGateway();
  const Outcome run = Client({"$01M", "q"});
  EXPECT_EQ(run.code, tools::kClientAllAnswered) << run.err;
  EXPECT_EQ(run.out, "!01Xelvor7120\n");
  EXPECT_EQ(gateway->WaitForExit(kReadyWaitMs), 0);
}

// The program on a terminal: the line editor's prompt, a reply, Ctrl-D, and the history it keeps.
TEST_F(ClientTest, OnATerminalItPromptsAnswersAndKeepsTheHistory) {
  StartGateway();
  const std::string port = std::to_string(kBackplaneTcpPort + offset);
  std::vector<std::string> args = {VASK_CLIENT_PROGRAM, "127.0.0.1", "--port", port};
  std::vector<std::string> environment = {"HOME=" + dir.Path().string(), "TERM=dumb"};
  // Everything the child needs is made before the fork: after it, only execve.
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  for (std::string& e : environment) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  const UniqueFd terminal(master);
  const std::string prompt = "127.0.0.1:" + port + "> ";
  std::string seen;
  std::size_t from = 0;  // where the next thing to wait for may begin
  // Reads what the terminal shows until text appears after `from` (true, and from moves past
  // it) or the terminal closes or stays silent too long (false).
  const auto showUp = [&](const std::string& text) {
    for (;;) {
      if (const auto at = seen.find(text, from); at != std::string::npos) {
        from = at + text.size();
        return true;
      }
      if (!WaitForReadable(terminal.Get())) return false;
      char buffer[256];
      const long n = ::read(terminal.Get(), buffer, sizeof buffer);
      if (n <= 0) return false;  // the child has gone
      seen.append(buffer, static_cast<std::size_t>(n));
    }
  };
  const auto type = [&](std::string_view keys) {
    ASSERT_EQ(::write(terminal.Get(), keys.data(), keys.size()), static_cast<long>(keys.size()));
  };
  ASSERT_TRUE(showUp(prompt)) << seen;
  EXPECT_THAT(seen, HasSubstr("!011: admitted"));
  type("$01M\r");
  EXPECT_TRUE(showUp("!01Xelvor7120")) << seen;
  EXPECT_TRUE(showUp(prompt)) << seen;  // the editor waits for the next line
  type("\x04");                         // Ctrl-D ends it
  showUp(std::string(1, '\0'));         // reads on until the terminal closes (or stays silent)
  ::kill(child, SIGKILL);               // harmless when it has ended; ends it when it has not
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == tools::kClientAllAnswered) << status;
  // The line editor may put a header line of its own first.
  std::ifstream history(dir / ".vask-client-history");
  std::vector<std::string> lines;
  for (std::string line; std::getline(history, line);) lines.push_back(line);
  EXPECT_THAT(lines, Contains("$01M"));
}

TEST_F(ClientTest, NoGatewayOrABadCommandLineIsAClearError) {
  const Outcome nobody = Client({"$01M"});  // nothing listens at the free offset
  EXPECT_EQ(nobody.code, tools::kClientNotAdmitted);
  EXPECT_THAT(nobody.err, HasSubstr("cannot connect to 127.0.0.1:"));

  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--timeout", "0"}, {"--port", "70000"}, {"--bogus"}}) {
    EXPECT_EQ(Client(args).code, tools::kClientUsage) << args[0];
  }
}

}  // namespace
}  // namespace vask::test
