// --verbose, --trace, --status-http and --check on the real program.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <array>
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

// Reads the whole file through its stream buffer. A file that cannot be opened gives an empty
// string rather than an error, so a missing trace shows up as a failed match in the caller.
std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The member order matters: gateway is declared last, so it is destroyed first, while the
// directory it was given as its data folder still exists.
class WatchTest : public testing::Test {
 protected:
  // The constructor body runs after the members are initialised, so dir already exists here and
  // the file is in place before a test starts the program.
  WatchTest() { MakeZeroFile(dir / "SlotIO.io", 33600); }

  // Starts the program with the test's extra arguments. A second call would replace the first
  // process, and the returned reference is good until then or until the fixture ends. A start that
  // fails is recorded with EXPECT, so the test body still goes on.
  GatewayProcess& Start(const std::vector<std::string>& extra) {
    gateway.emplace(LoopbackGatewayArgs(VASK_GATEWAY_PROGRAM, dir.Path(), offset, extra));
    // Clients may connect only after this line is logged; an earlier connect could be refused.
    EXPECT_TRUE(gateway->WaitForLine(kBothListening, kReadyWaitMs));
    return *gateway;
  }

  // A client that asks and leaves; the gateway has closed it once this returns.
  void Exchange(int servicePort, const std::vector<std::string>& requests) {
    // Callers pass the service's own number, which the offset shifts to where this run listens:
    // with an offset of 20000, port 10003 is reached at 30003. Logs, traces and the status keep
    // showing the unshifted number.
    const UniqueFd client = ConnectLoopback(servicePort + offset);
    // The admission notice has to be taken off the socket first. Left there, it would be read as
    // the reply to the first request, and each later reply would be one behind.
    EXPECT_EQ(ReadReply(client.Get()), "!011\r");
    for (const std::string& request : requests) {
      // The carriage return that ends a request is added here, so callers pass the bare text. The
      // next request waits for the previous reply, which keeps the recorded order fixed.
      SendText(client.Get(), request + "\r");
      if (request.starts_with("~01HR")) continue;  // never answered
      ReadReply(client.Get());
    }
  }

  TempDir dir;
  // Added to the service ports for connecting and handed to the program, so both sides must use
  // the same value.
  int offset = FreePortOffset();
  // Used as it stands: the offset does not apply to the status page's port.
  int statusPort = FreeLoopbackPort();
  // Empty until Start is called. The tests of a failed start and of --check leave it empty and run
  // a process of their own.
  std::optional<GatewayProcess> gateway;
};

TEST_F(WatchTest, VerboseAndTraceShowEachRequestAndReplyWithPortSlotAndTime) {
  const std::string trace = (dir / "trace.log").string();
  GatewayProcess& program = Start({"--verbose", "--trace", trace});
  // A request left unanswered, then the next client on the other port gets the socket number
  // back: its admission notice is no reply to that request.
  Exchange(kBackplaneTcpPort, {"$01Z3", "#010", "~01HR0"});
  // The second client may come only after the first one's end is logged. Otherwise the records of
  // the two could mix, and the expected text below is one unbroken sequence.
  ASSERT_TRUE(program.WaitForLine("and COM1 closed.", kReadyWaitMs));
  Exchange(kSerialTcpPort, {":0A000001F4$01M"});
  ASSERT_TRUE(program.WaitForLine("and COM3 closed.", kReadyWaitMs));
  program.Signal(SIGTERM);
  // Waiting for the exit before reading makes sure that standard error and the trace file are
  // complete.
  ASSERT_EQ(program.WaitForExit(kReadyWaitMs), 0);

  // These are regular expressions, hence the escaped $ and ?. They also follow the slot: "$01Z3"
  // and its reply are recorded under slot 0, and the records after it under slot 3. "~01HR0" has
  // no reply line, so the notice of port 10003 comes straight after it.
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
    // Both outputs hold the same records and differ in the prefix: the program's name on standard
    // error, a UTC time with six decimals in the trace file.
    verbose += "vask-gateway: " + line + "\n";
    traced += "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}\\.[0-9]{6}Z " + line + "\n";
  }
  EXPECT_THAT(program.Stderr(), ContainsRegex(verbose));
  // MatchesRegex covers the whole file, so the trace must hold these nine records and nothing
  // else. The check on standard error finds the nine in a row but allows other text around them.
  EXPECT_THAT(FileText(trace), testing::MatchesRegex(traced));
  // The log on standard output keeps its own texts only.
  for (const std::string& line : program.Lines())
    EXPECT_THAT(line, testing::Not(HasSubstr("request")));
}

TEST_F(WatchTest, StatusJsonHoldsTheWindowsContentAndTheCountsAndMeetsItsSchema) {
  Start({"--status-http", std::to_string(statusPort)});
  Exchange(kBackplaneTcpPort, {"$01Z3", "#010"});
  ASSERT_TRUE(gateway->WaitForLine("and COM1 closed.", kReadyWaitMs));
  // Counted before the serial client connects and handed to the later wait for its closing line.
  const std::size_t seen = gateway->Lines().size();

  httplib::Client http("127.0.0.1", statusPort);
  {
    // The inner scope keeps this client connected while the status is read, and closes it at the
    // brace. That is why the first document lists one client and the later one none.
    const UniqueFd client = ConnectLoopback(kSerialTcpPort + offset);
    ASSERT_EQ(ReadReply(client.Get()), "!011\r");
    const auto status = nlohmann::json::parse(http.Get("/status.json")->body);
    ASSERT_EQ(status["clients"].size(), 1u);
    EXPECT_EQ(status["clients"][0]["port"], kSerialTcpPort);
    EXPECT_EQ(status["clients"][0]["address"], "127.0.0.1");
  }
  // The second document is fetched only after the close is logged; sooner, the client could still
  // be listed.
  ASSERT_TRUE(gateway->WaitForLine("and COM3 closed.", kReadyWaitMs, seen));
  const auto response = http.Get("/status.json");
  ASSERT_TRUE(response);
  ASSERT_EQ(response->status, 200);
  const auto status = nlohmann::json::parse(response->body);
  EXPECT_EQ(status["com1"]["state"], "Closed");
  // Slot 3 is the one that "$01Z3" selected. Of the client's two requests just "#010" counts for
  // it, which gives 1.
  EXPECT_EQ(status["slots"][3]["name"], "QY305");
  EXPECT_EQ(status["slots"][3]["marker"], "Change to slot 3");
  EXPECT_EQ(status["slots"][3]["requests"], 1);  // #000; the scan's name and firmware are probes
  EXPECT_EQ(status["slots"][3]["probes"], 2);
  EXPECT_EQ(status["slots"][7]["probes"], 1);    // an empty slot: its name query goes unanswered,
  EXPECT_EQ(status["slots"][7]["timeouts"], 0);  // which is no timeout of a client's
  EXPECT_THAT(status["log"].dump(), HasSubstr("Server port 10000 listening for COM1 ..."));
  EXPECT_FALSE(status["version"].get<std::string>().empty());
  ASSERT_EQ(status["listeners"].size(), 3u);
  EXPECT_EQ(status["listeners"][2]["address"], "127.0.0.1:" + std::to_string(10003 + offset));
  EXPECT_EQ(status["listeners"][2]["state"], "listening");
  EXPECT_TRUE(status["clients"].empty());

  // Read-only: nothing but GET is served.
  EXPECT_EQ(http.Post("/status.json", "", "text/plain")->status, 404);

  // The very body checked above is saved, so the schema is applied to the same document.
  const std::filesystem::path instance = dir / "status.json";
  std::ofstream(instance) << response->body;
  // With python3 -c, argv[1] is the schema and argv[2] the saved document. Exit code 77 is kept
  // for a missing module, so that it can be told from a failed validation, where the uncaught
  // exception ends Python with 1.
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
  // Just the schema step is skipped; the assertions above have run by now, and a failure among
  // them still fails the test.
  if (code == 77) GTEST_SKIP() << "python3-jsonschema is not installed";
  EXPECT_EQ(code, 0) << check.Stderr();
}

TEST_F(WatchTest, ThePageDrawsTheSlotsAndTheLogAndRefreshesItselfInABrowser) {
  const std::filesystem::path browser = "/usr/bin/chromium";
  // Asked before Start, so that a machine without the browser does not launch a gateway for
  // nothing.
  if (!std::filesystem::exists(browser)) GTEST_SKIP() << "chromium is not installed";
  Start({"--status-http", std::to_string(statusPort)});
  Exchange(kBackplaneTcpPort, {"$01Z5"});
  ASSERT_TRUE(gateway->WaitForLine("and COM1 closed.", kReadyWaitMs));

  // Virtual time runs the page's timer: five seconds are two refreshes after the first draw.
  // Without the background services Chromium would reach for hosts this machine cannot see;
  // as root it starts only without its sandbox, which nobody else turns off.
  std::vector<std::string> args = {browser.string(),
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + (dir / "chromium").string(),
                                   "--virtual-time-budget=5000",
                                   "--dump-dom",
                                   "http://127.0.0.1:" + std::to_string(statusPort) + "/"};
  // Position 0 is the program to run, so the switch goes in right behind it.
  if (::geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
  GatewayProcess chromium(args);
  // These 60 seconds are real time for the browser to start and finish; the budget of 5000 ms
  // above is the page's virtual time.
  ASSERT_EQ(chromium.WaitForExit(60000), 0) << chromium.Stderr();
  std::string dom;
  for (const std::string& line : chromium.Lines()) dom += line + "\n";
  EXPECT_THAT(dom, HasSubstr("<td>QZ118</td><td>Change to slot 5</td>"));
  EXPECT_THAT(dom, HasSubstr("Server port 10003 listening for COM3 ..."));
  // The row shows both numbers: the service's own port, 10003, and the address really listened on,
  // whose port changes from run to run.
  EXPECT_THAT(dom, ContainsRegex("<td>10003</td><td>127.0.0.1:[0-9]+</td><td>listening</td>"));
  // The pattern accepts a count of 3 or more: 3 and 12 match, 2 does not. Three stands for the
  // first draw and the two refreshes.
  EXPECT_THAT(dom, ContainsRegex(R"re(data-count="([3-9]|[1-9][0-9]+)")re"));
}

// Serves one scrape of a Prometheus server that takes the test's listener for its target, with
// the gateway's page: the test learns that way when a scrape has happened. conn: the server's
// connection, kept alive from one scrape to the next.
bool PassOneScrape(const UniqueFd& target, UniqueFd& conn, httplib::Client& gateway) {
  // Collects the request until the blank line that ends its head, since one recv may deliver just
  // a part of it. A GET has no body, so nothing further needs reading.
  std::string request;
  while (request.find("\r\n\r\n") == std::string::npos) {
    // A connection left from the previous scrape is used again. Without one, a new one is awaited
    // for up to 30 seconds, and if none comes the function gives up with false.
    if (!conn.Valid()) {
      if (!WaitForReadable(target.Get(), 30000)) return false;
      conn = UniqueFd(::accept(target.Get(), nullptr, nullptr));
    }
    std::array<char, 4096> bytes{};
    // A timeout becomes -1 here, so silence, a receive error and an orderly close (0) take the
    // same path below.
    const ssize_t n =
        WaitForReadable(conn.Get(), 30000) ? ::recv(conn.Get(), bytes.data(), bytes.size(), 0) : -1;
    if (n <= 0) {
      conn.Reset();  // the server opens another connection for its next scrape
      // Bytes of a request cut short must not be put in front of the one that arrives on the next
      // connection.
      request.clear();
      continue;
    }
    request.append(bytes.data(), static_cast<std::size_t>(n));
  }
  // Fetched once the scrape has come, so the server gets the counters of that moment.
  const auto page = gateway.Get("/metrics");
  if (!page) return false;
  // Content-Length tells the server where the page ends, which it must know because the connection
  // stays open for the next scrape.
  SendText(conn.Get(),
           "HTTP/1.1 200 OK\r\nContent-Type: " + page->get_header_value("Content-Type") +
               "\r\nContent-Length: " + std::to_string(page->body.size()) + "\r\n\r\n" +
               page->body);
  return true;
}

// The value of an instant query's one series, or "" while it has none.
std::string QueryValue(httplib::Client& prometheus, const std::string& query) {
  // Passing the query as a parameter leaves its encoding to the library; the braces and quotes of
  // a selector could not stand in a URL as they are.
  const auto answer = prometheus.Get("/api/v1/query", httplib::Params{{"query", query}}, {});
  if (!answer || answer->status != 200) return "";
  const auto result = nlohmann::json::parse(answer->body)["data"]["result"];
  // An instant query gives each series a pair of time and value, with the value as text, so
  // callers compare with "3" and not with a number. Two or more series also give "".
  return result.size() == 1 ? result[0]["value"][1].get<std::string>() : "";
}

TEST_F(WatchTest, MetricsPassPromtoolAndAPrometheusServerReadsTheirCounters) {
  for (const char* tool : {"/usr/bin/prometheus", "/usr/bin/promtool"}) {
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  Start({"--status-http", std::to_string(statusPort)});
  // Three requests go out, so the request counter below must read 3. One of them counts as an
  // error reply with code 108, and one as an exchange with slot 3.
  Exchange(kBackplaneTcpPort, {"$01Z3", "#010", "$01Z"});
  ASSERT_TRUE(gateway->WaitForLine("and COM1 closed.", kReadyWaitMs));

  httplib::Client http("127.0.0.1", statusPort);
  const auto page = http.Get("/metrics");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200);
  // The lines are searched as literal text, so the order of the labels counts: code comes before
  // port, and port before reason.
  for (const char* series : {
           R"(vask_requests_total{port="10000"} 3)",
           R"(vask_error_replies_total{code="108",port="10000"} 1)",
           R"(vask_closes_total{port="10000",reason="peer_closed"} 1)",
           R"(vask_admissions_total{com="opened",port="10000"} 1)",
           R"(vask_backplane_exchanges_total{slot="3"} 1)",
           R"(vask_backplane_probes_total{slot="7"} 1)",
           R"(vask_backplane_exchange_timeouts_total{slot="7"} 0)",
           R"(vask_com_state{com="COM1",state="Closed"} 1)",
           R"(vask_exchange_duration_seconds_count{com="COM1"} 1)",
       }) {
    EXPECT_THAT(page->body, HasSubstr(series));
  }
  const std::filesystem::path text = dir / "metrics.txt";
  std::ofstream(text) << page->body;
  // The path arrives as $0, so the shell needs no quoting of it in the script. promtool's messages
  // are sent to standard output because the failure text prints Lines(), and exec makes the exit
  // code promtool's own.
  GatewayProcess check({"/bin/sh", "-c", "exec promtool check metrics < \"$0\" 2>&1", text});
  EXPECT_EQ(check.WaitForExit(kReadyWaitMs), 0) << testing::PrintToString(check.Lines());

  const int web = FreeLoopbackPort();
  const int target = FreeLoopbackPort();
  // Opened before Prometheus starts, so that its first scrape finds a listener and can wait in the
  // queue.
  const UniqueFd scrapes = ListenLoopback(target);
  std::ofstream(dir / "prometheus.yml")
      << "scrape_configs:\n  - job_name: vask\n    scrape_interval: 1s\n"
      << "    static_configs:\n      - targets: ['127.0.0.1:" << target << "']\n";
  // $0 is the program and "$@" its options. Joining standard error to standard output puts the
  // server's log where WaitForLine looks for the ready message.
  GatewayProcess prometheus({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", "/usr/bin/prometheus",
                             "--config.file=" + (dir / "prometheus.yml").string(),
                             "--storage.tsdb.path=" + (dir / "tsdb").string(),
                             "--web.listen-address=127.0.0.1:" + std::to_string(web)});
  if (!prometheus.WaitForLine("Server is ready to receive web requests.", 60000)) {
    GTEST_SKIP() << "prometheus did not start: " << testing::PrintToString(prometheus.Lines());
  }
  httplib::Client api("127.0.0.1", web);
  std::string value;
  UniqueFd conn;
  // An answered scrape is not yet a stored one, so the query may still find nothing right after
  // it. The next round then waits for another scrape, due about a second later, and asks again,
  // ten times at most.
  for (int scrape = 0; scrape < 10 && value.empty(); ++scrape) {
    ASSERT_TRUE(PassOneScrape(scrapes, conn, http)) << "no scrape came";
    value = QueryValue(api, R"(vask_requests_total{job="vask",port="10000"})");
  }
  EXPECT_EQ(value, "3");
}

TEST_F(WatchTest, StatusPageOnATakenPortSaysWhichAndWhyAndEndsTheStart) {
  // Held until the test ends, so the program finds the port occupied for its whole run.
  const UniqueFd taken = ListenLoopback(statusPort);
  GatewayProcess program(LoopbackGatewayArgs(VASK_GATEWAY_PROGRAM, dir.Path(), offset,
                                             {"--status-http", std::to_string(statusPort)}));
  // A real start that fails this way ends with 2, while --check reports what it finds with 1.
  EXPECT_EQ(program.WaitForExit(kReadyWaitMs), 2);
  // The whole of standard error is compared, so this must be its one and only line.
  EXPECT_EQ(program.Stderr(), "vask-gateway: --status-http: cannot listen on 127.0.0.1:" +
                                  std::to_string(statusPort) + ": " + std::strerror(EADDRINUSE) +
                                  "\n");
  EXPECT_TRUE(program.Lines().empty());  // nothing served
}

TEST_F(WatchTest, CheckSaysWhatItFoundAndFailsWhatCouldNotStart) {
  struct Case {
    // Selects the ports of the run: true uses the fixture's offset, where port 10002 is occupied,
    // and false takes a fresh offset.
    bool portsTaken;
    std::vector<std::string> extra;
    int code;
    std::string says;
  };
  const UniqueFd taken = ListenLoopback(kIdleTcpPort + offset);  // holds port 10002's place
  // Codes 0 and 1 separate what stops a start from what is merely reported: a settings folder that
  // cannot be written is mentioned, yet the result stays 0.
  const Case cases[] = {
      {false, {}, 0, "vask-gateway can start as configured"},
      {true, {}, 1, "FAILED   port 10002 cannot listen on 127.0.0.1:"},
      {false,
       {"--backplane", "tty:1=" + (dir / "no-such-device").string()},
       1,
       // In words, after the backend's cause.
       "no such device\nFAILED   COM1 (slot 1 " + (dir / "no-such-device").string() +
           ") does not open: the device cannot be opened\n"},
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
    // The lines are joined again with line ends because the COM1 case expects two of them directly
    // after one another.
    std::string out;
    for (const std::string& line : check.Lines()) out += line + "\n";
    EXPECT_THAT(out, HasSubstr(c.says));
    // Looked for in the failing cases too: a failure elsewhere must not keep this result out of
    // the report.
    EXPECT_THAT(out, HasSubstr("ok       SlotIO.io "));
  }
}

}  // namespace
}  // namespace vask::test
