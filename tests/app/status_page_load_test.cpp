// The status page under attack on the real program: connections that stay idle, that send a
// request a byte at a time, or that come in a flood, while the page and the gateway's own
// files must still answer.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "state/service_ports.h"
#include "tests/app/program_fixture.h"

namespace vask::test {
namespace {

// The longest a page may take beside the held connections: the HTTP library's own read and
// keep-alive limits (5 s each) would pass first, and with them the connections in front.
constexpr int kPageAnswersWithinS = 4;

class StatusPageLoadTest : public ProgramTest {
 protected:
  std::vector<std::string> StatusHttp() const { return {"--status-http", std::to_string(status)}; }

  // A connection to the page that the test holds without waiting for it to be accepted: a
  // server that accepts no more leaves it in its backlog, or drops its SYN.
  UniqueFd Hold(std::string_view send = {}) const {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(status));
    address.sin_addr.s_addr = htonl(kLoopbackAddress);
    ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (!send.empty()) {
      WaitForWritable(fd.Get());
      ::send(fd.Get(), send.data(), send.size(), MSG_NOSIGNAL);
    }
    return fd;
  }

  static void WaitForWritable(int fd) {
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, kReadyWaitMs);
  }

  // Waits until every connection is established (the server has it, accepted or in its
  // backlog), at most timeoutMs.
  static void WaitUntilConnected(const std::vector<UniqueFd>& fds, int timeoutMs) {
    std::vector<pollfd> waiting;
    for (const UniqueFd& fd : fds) waiting.push_back({fd.Get(), POLLOUT, 0});
    while (!waiting.empty() && ::poll(waiting.data(), waiting.size(), timeoutMs) > 0) {
      std::erase_if(waiting, [](const pollfd& p) { return p.revents != 0; });
    }
  }

  // The status page's answer to GET path, or -1 when it did not come in time.
  int Get(const char* path) const {
    httplib::Client http("127.0.0.1", status);
    http.set_connection_timeout(kPageAnswersWithinS);
    http.set_read_timeout(kPageAnswersWithinS);
    const auto response = http.Get(path);
    return response ? response->status : -1;
  }

  int status = FreeLoopbackPort();
};

TEST_F(StatusPageLoadTest, ThePageAnswersBesideIdleAndSlowConnections) {
  Start(StatusHttp());
  std::vector<UniqueFd> held;
  for (int i = 0; i < 60; ++i) held.push_back(Hold());
  for (int i = 0; i < 40; ++i) held.push_back(Hold("G"));  // a request begun, a byte at a time
  for (const char* path : {"/status.json", "/metrics", "/"}) EXPECT_EQ(Get(path), 200) << path;

  // A request that has not arrived within the short limit is no request: its connection ends.
  const UniqueFd slow = Hold("GET /status.json HTTP/1.1\r\n");
  EXPECT_TRUE(WaitForPeerClose(slow.Get()));
}

TEST_F(StatusPageLoadTest, AFloodOfPageConnectionsLeavesTheGatewayItsDescriptors) {
  constexpr const char* kPrlimit = "/usr/bin/prlimit";
  if (!std::filesystem::exists(kPrlimit)) GTEST_SKIP() << "no prlimit";
  GatewayProcess& program = Launch(StatusHttp(), {kPrlimit, "--nofile=128:128"});
  ASSERT_TRUE(program.WaitForLine(kListening10003, kReadyWaitMs));
  const UniqueFd client = Admitted(kBackplaneTcpPort);

  std::vector<UniqueFd> flood;
  for (int i = 0; i < 200; ++i) flood.push_back(Hold());
  WaitUntilConnected(flood, kPageAnswersWithinS * 1000);
  EXPECT_EQ(Get("/status.json"), 200);
  // Reading a slot's stored name opens SlotIO.io, which a process out of descriptors cannot.
  EXPECT_EQ(Ask(client, "~01HM3\r"), "!01\r");
  // The page's connections leave a reserve (64) for the gateway's own files and clients; a
  // page that took all but one left SlotIO.io to chance.
  EXPECT_LE(OpenDescriptors(program.Pid()), 128 - 64);
}

}  // namespace
}  // namespace vask::test
