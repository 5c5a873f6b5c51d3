// vask-client against the real gateway: started on free ports, stopped by its PID.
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
