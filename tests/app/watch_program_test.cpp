// --verbose, --trace, --status-http and --check on the real program.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "state/service_ports.h"
#include "tests/support/gateway_process.h"
#include "tests/support/loopback_client.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_gateway.h"

namespace vask::test {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class WatchTest : public testing::Test {
 protected:
  WatchTest() { MakeZeroFile(dir / "SlotIO.io", 33600); }

  GatewayProcess& Start(const std::vector<std::string>& extra) {
    gateway.emplace(LoopbackGatewayArgs(VASK_GATEWAY_PROGRAM, dir.Path(), offset, extra));
    EXPECT_TRUE(gateway->WaitForLine(kBothListening, kReadyWaitMs));
    return *gateway;
  }

  // A client that asks and leaves; the gateway has closed it once this returns.
  void Exchange(int servicePort, const std::vector<std::string>& requests) {
    const UniqueFd client = ConnectLoopback(servicePort + offset);
    EXPECT_EQ(ReadReply(client.Get()), "!011\r");
    for (const std::string& request : requests) {
      SendText(client.Get(), request + "\r");
      if (request.starts_with("~01HR")) continue;  // never answered
      ReadReply(client.Get());
    }
  }

  TempDir dir;
  int offset = FreePortOffset();
  int statusPort = FreeLoopbackPort();
  std::optional<GatewayProcess> gateway;
};

TEST_F(WatchTest, VerboseAndTraceShowEachRequestAndReplyWithPortSlotAndTime) {
  const std::string trace = (dir / "trace.log").string();
  GatewayProcess& program = Start({"--verbose", "--trace", trace});
  // A request left unanswered, then the next client on the other port gets the socket number
  // back: its admission notice is no reply to that request.
  Exchange(kBackplaneTcpPort, {"$01Z3", "#010", "~01HR0"});
  ASSERT_TRUE(program.WaitForLine("and COM1 closed.", kReadyWaitMs));
  Exchange(kSerialTcpPort, {":0A000001F4$01M"});
  ASSERT_TRUE(program.WaitForLine("and COM3 closed.", kReadyWaitMs));
  program.Signal(SIGTERM);
  ASSERT_EQ(program.WaitForExit(kReadyWaitMs), 0);

  const std::string expected[] = {
      R"(port 10000 slot 0 notice "!011")",
      R"(port 10000 slot 0 request "\$01Z3")",
      R"(port 10000 slot 0 reply "!01" after [0-9]+\.[0-9]{3} ms)",
      R"(port 10000 slot 3 request "#010")",
      R"(port 10000 slot 3 reply "\?00" after [0-9]+\.[0-9]{3} ms)",
      R"(port 10000 slot 3 request "~01HR0")",
      R"(port 10003 COM3 notice "!011")",
      R"(port 10003 COM3 request ":0A000001F4\$01M")",
      R"(port 10003 COM3 reply "!01QX217" after [0-9]+\.[0-9]{3} ms)",
  };
  std::string verbose, traced;
  for (const std::string& line : expected) {
    verbose += "vask-gateway: " + line + "\n";
    traced += "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}\\.[0-9]{6}Z " + line + "\n";
  }
  EXPECT_THAT(program.Stderr(), ContainsRegex(verbose));
  EXPECT_THAT(FileText(trace), testing::MatchesRegex(traced));
  // The log on standard output keeps its own texts only.
  for (const std::string& line : program.Lines())
    EXPECT_THAT(line, testing::Not(HasSubstr("request")));
}

TEST_F(WatchTest, StatusJsonHoldsTheWindowsContentAndTheCountsAndMeetsItsSchema) {
  Start({"--status-http", std::to_string(statusPort)});
  Exchange(kBackplaneTcpPort, {"$01Z3", "#010"});
  ASSERT_TRUE(gateway->WaitForLine("and COM1 closed.", kReadyWaitMs));

  httplib::Client http("127.0.0.1", statusPort);
  const auto response = http.Get("/status.json");
  ASSERT_TRUE(response);
  ASSERT_EQ(response->status, 200);
  const auto status = nlohmann::json::parse(response->body);
  EXPECT_EQ(status["com1"]["state"], "Closed");
  EXPECT_EQ(status["slots"][3]["name"], "QY305");
  EXPECT_EQ(status["slots"][3]["marker"], "Change to slot 3");
  EXPECT_EQ(status["slots"][3]["requests"], 3);  // the scan's name and firmware, then #000
  EXPECT_EQ(status["slots"][3]["timeouts"], 0);
  EXPECT_EQ(status["slots"][7]["requests"], 1);  // an empty slot: its name query goes unanswered
  EXPECT_EQ(status["slots"][7]["timeouts"], 1);
  EXPECT_THAT(status["log"].dump(), HasSubstr("Server port 10000 listening for COM1 ..."));

  // Read-only: nothing but GET is served.
  EXPECT_EQ(http.Post("/status.json", "", "text/plain")->status, 404);

  const std::filesystem::path instance = dir / "status.json";
  std::ofstream(instance) << response->body;
  GatewayProcess check({"/usr/bin/python3", "-c", R"(
import json, sys
try:
    import jsonschema
except ImportError:
    print("no jsonschema"); sys.exit(77)
jsonschema.validate(json.load(open(sys.argv[2])), json.load(open(sys.argv[1])))
print("valid")
)",
                        VASK_STATUS_SCHEMA, instance.string()});
  const auto code = check.WaitForExit(kReadyWaitMs);
  if (code == 77) GTEST_SKIP() << "python3-jsonschema is not installed";
  EXPECT_EQ(code, 0) << check.Stderr();
}

TEST_F(WatchTest, ThePageDrawsTheSlotsAndTheLogAndRefreshesItselfInABrowser) {
  const std::filesystem::path browser = "/usr/bin/chromium";
  if (!std::filesystem::exists(browser)) GTEST_SKIP() << "chromium is not installed";
  Start({"--status-http", std::to_string(statusPort)});
  Exchange(kBackplaneTcpPort, {"$01Z5"});
  ASSERT_TRUE(gateway->WaitForLine("and COM1 closed.", kReadyWaitMs));

  // Virtual time runs the page's timer: five seconds are two refreshes after the first draw.
  GatewayProcess chromium({browser.string(), "--headless", "--no-sandbox", "--disable-gpu",
                           "--user-data-dir=" + (dir / "chromium").string(),
                           "--virtual-time-budget=5000", "--dump-dom",
                           "http://127.0.0.1:" + std::to_string(statusPort) + "/"});
  ASSERT_EQ(chromium.WaitForExit(60000), 0) << chromium.Stderr();
  std::string dom;
  for (const std::string& line : chromium.Lines()) dom += line + "\n";
  EXPECT_THAT(dom, HasSubstr("<td>QZ118</td><td>Change to slot 5</td>"));
  EXPECT_THAT(dom, HasSubstr("Server port 10003 listening for COM3 ..."));
  EXPECT_THAT(dom, ContainsRegex(R"re(data-count="([3-9]|[1-9][0-9]+)")re"));
}

TEST_F(WatchTest, CheckSaysWhatItFoundAndFailsWhatCouldNotStart) {
  struct Case {
    bool portsTaken;
    std::vector<std::string> extra;
    int code;
    const char* says;
  };
  const UniqueFd taken = ListenLoopback(kIdleTcpPort + offset);  // holds port 10002's place
  const Case cases[] = {
      {false, {}, 0, "vask-gateway can start as configured"},
      {true, {}, 1, "FAILED   port 10002 cannot listen on 127.0.0.1:"},
      {false,
       {"--backplane", "tty:1=" + (dir / "no-such-device").string()},
       1,
       "FAILED   COM1 (slot 1 "},
      {false, {"--trace", (dir / "no-folder" / "trace").string()}, 1, "FAILED   --trace"},
      {false,
       {"--settings", (dir / "no-folder" / "settings.reg").string()},
       0,
       ": its folder is not writable: No such file or directory"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> extra = {"--check"};
    extra.insert(extra.end(), c.extra.begin(), c.extra.end());
    const int ports = c.portsTaken ? offset : FreePortOffset();
    GatewayProcess check(LoopbackGatewayArgs(VASK_GATEWAY_PROGRAM, dir.Path(), ports, extra));
    EXPECT_EQ(check.WaitForExit(kReadyWaitMs), c.code) << c.says;
    std::string out;
    for (const std::string& line : check.Lines()) out += line + "\n";
    EXPECT_THAT(out, HasSubstr(c.says));
    EXPECT_THAT(out, HasSubstr("ok       SlotIO.io "));
  }
}

}  // namespace
}  // namespace vask::test
