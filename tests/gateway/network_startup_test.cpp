/*
 * Tests how the gateway brings up its network: starting the socket layer, finding the address to
 * show, and entering the listeners for ports 10000, 10002 and 10003. Some tests open real
 * loop-back sockets on ports moved by a free offset, to see true bind conflicts and connections.
 * The others run on a scripted socket layer and a fake clock, which make one chosen step fail,
 * change what a look-up answers and count start-ups and clean-ups. The results are read back from
 * the shared gateway state, its log lines and the returned failures.
 */
#include "gateway/network_startup.h"

#include "socket_headers.h"  // htons, from platform/posix/ or platform/win32/

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/loopback_client.h"
#include "tests/support/test_gateway.h"

namespace vask::test {
namespace {

constexpr std::uint32_t kHostLoopback = 0x7F000101;  // 127.0.1.1, as Debian maps its host name

// Packs an address with its first octet in the highest byte, so Ip(10, 0, 0, 7) is 0x0A000007, the
// same order as kHostLoopback.
std::uint32_t Ip(int a, int b, int c, int d) {
  return static_cast<std::uint32_t>(a << 24 | b << 16 | c << 8 | d);
}

// A socket layer on a script: its start-up, its address answers, and one listener attempt
// that fails at a chosen step. Listeners get real sockets that are neither bound nor listening.
class ScriptedSocketLayer final : public RecordingSocketLayer {
 public:
  enum class Step { kNone, kCreate, kBind, kListen };

  explicit ScriptedSocketLayer(FakeClock& clock) : clock_(clock) {}

  Result<void> Startup() override {
    ++startups;
    // Time passes on a refused start-up too. That lets a caller that retries without pausing still
    // reach its time limit, and PausedMs() stays free for real pauses.
    clock_.Advance(startupCostMs);
    if (!startupWorks) return Failure{"the socket layer is not ready"};
    return {};
  }
  void Cleanup() override { ++cleanups; }
  std::string HostName() override { return hostName; }
  std::vector<std::uint32_t> ResolveIPv4(const std::string&) override {
    return ++resolves <= loopbackResolves ? std::vector{kHostLoopback} : hostAddresses;
  }
  std::vector<std::uint32_t> InterfaceIPv4() override { return interfaces; }

  Result<SocketHandle> CreateStreamSocket() override {
    // Creating a socket opens a new attempt, and the Bind and Listen that follow count towards it.
    // The script therefore relies on each listener being taken through all its steps before the
    // next one is created.
    ++attempt_;
    if (Fails(Step::kCreate)) return SystemFailure(EMFILE);
    return RecordingSocketLayer::CreateStreamSocket();
  }
  // The address and port are ignored and nothing is really bound, so tests on this layer can use
  // offset 0 and addresses this machine does not have.
  Result<void> Bind(SocketHandle, std::uint32_t, std::uint16_t) override {
    if (Fails(Step::kBind)) return SystemFailure(EADDRINUSE);
    return {};
  }
  Result<void> Listen(SocketHandle, int) override {
    if (Fails(Step::kListen)) return SystemFailure(EOPNOTSUPP);
    return {};
  }

  bool startupWorks = true;
  std::uint32_t startupCostMs = 0;
  std::string hostName = "controller";
  int loopbackResolves = 0;  // how many look-ups answer 127.0.1.1 before hostAddresses
  std::vector<std::uint32_t> hostAddresses{Ip(10, 0, 0, 7)};
  std::vector<std::uint32_t> interfaces{Ip(127, 0, 0, 1)};
  // The default of -1 matches no attempt, because attempt_ is at least 1 once a socket has been
  // asked for.
  int failingAttempt = -1;  // 0: the listener of 10000, 1: 10002, 2: 10003
  Step failingStep = Step::kNone;

  int startups = 0;
  int cleanups = 0;
  int resolves = 0;

 private:
  // attempt_ counts from 1 and failingAttempt from 0: while port 10003 is being set up attempt_ is
  // 3, which matches a failingAttempt of 2.
  bool Fails(Step step) const { return attempt_ - 1 == failingAttempt && failingStep == step; }

  FakeClock& clock_;
  int attempt_ = 0;
};

// A gateway wired to the scripted layer. The members are built in this order because sockets needs
// the clock in tg, and gateway needs both. Tests must pass this gateway and not tg's own, or the
// script is not consulted.
struct ScriptedGateway {
  TestGateway tg;
  ScriptedSocketLayer sockets{tg.clock};
  Gateway gateway{tg.state, tg.slots, tg.bus, tg.clock, sockets, tg.app};

  // The port of entries 0 to 2, 0 for an empty one; listenerCount must count the others.
  std::vector<int> ListenerPorts() const {
    std::vector<int> ports;
    int entered = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      const PortRecord& entry = tg.state.listenerTable[i];
      ports.push_back(entry.active != 0 ? entry.tcpPort : 0);
      // Adds the flag itself, so the sum equals listenerCount only if each used entry holds
      // exactly 1 and no listener was entered beyond entry 2.
      entered += entry.active;
    }
    EXPECT_EQ(entered, tg.state.listenerCount);
    return ports;
  }
};

const std::string kListening10000 = "[12:00:00] Server port 10000 listening for COM1 ...";
const std::string kListening10003 = "[12:00:00] Server port 10003 listening for COM3 ...";

TEST(StartServers, EntersTheThreeListenersInOrderOnTheMovedPorts) {
  TestGateway tg;
  const int offset = FreePortOffset();
  StartServers(tg.gateway, {kLoopbackAddress, offset, false});

  const GatewayState& state = tg.state;
  ASSERT_EQ(state.listenerCount, 3);
  const int ports[] = {kBackplaneTcpPort, kIdleTcpPort, kSerialTcpPort};
  for (int i = 0; i < 3; ++i) {
    const PortRecord& entry = state.listenerTable[static_cast<std::size_t>(i)];
    EXPECT_EQ(entry.tcpPort, ports[i]);  // the service number, not the moved port
    // Kept in network byte order, unlike tcpPort: 10000 is 0x2710, stored with the byte 0x27
    // first.
    EXPECT_EQ(entry.peerPort, htons(static_cast<std::uint16_t>(ports[i])));
    EXPECT_EQ(entry.tableIndex, i);
    EXPECT_EQ(entry.listenerMark, -1);
    EXPECT_EQ(entry.active, 1);
  }
  // Three listeners give only two lines, since port 10002 starts without a word.
  EXPECT_EQ(NewLogLines(tg), (std::vector{kListening10000, kListening10003}));
  EXPECT_EQ(std::vector(state.idleTimeoutMs.begin(), state.idleTimeoutMs.end()),
            (std::vector<std::uint32_t>{30000, 0, 30000, 30000}));
  EXPECT_EQ(tg.selection.DisplaySlot(), -1);

  // No worker runs here, so the connection stays pending on the listener. That makes entry 0's
  // socket readable and proves it listens on the moved port.
  const LoopbackSocket client = ConnectLoopback(kBackplaneTcpPort + offset);
  EXPECT_TRUE(WaitForReadable(state.listenerTable[0].socketHandle));
}

// Each listener keeps its own entry whichever failed, so that admission follows the port.
TEST(StartServers, TakenPortLeavesItsBindFailureItsEntryEmptyAndTheOthersInPlace) {
  TestGateway tg;
  const int offset = FreePortOffset();
  // Must stay open to the end of the test, because the direct CreateListener call below has to
  // find the port still taken.
  const LoopbackSocket holder = ListenLoopback(kBackplaneTcpPort + offset);

  const NetworkConfig config{kLoopbackAddress, offset, false};
  const ServiceStart start = StartServers(tg.gateway, config);
  EXPECT_EQ(NewLogLines(tg),
            (std::vector<std::string>{"Server port 10000 bind failed !", kListening10003}));
  ASSERT_EQ(tg.state.listenerCount, 2);
  EXPECT_EQ(tg.state.listenerTable[0].active, 0);
  EXPECT_EQ(tg.state.listenerTable[1].tcpPort, kIdleTcpPort);
  EXPECT_EQ(tg.state.listenerTable[1].tableIndex, 1);
  EXPECT_EQ(tg.state.listenerTable[2].tcpPort, kSerialTcpPort);
  EXPECT_EQ(tg.state.listenerTable[2].tableIndex, 2);
  ASSERT_EQ(start.failures.size(), 1u);
  EXPECT_EQ(start.failures[0].port, kBackplaneTcpPort + offset);  // the port really tried
  EXPECT_EQ(start.failures[0].result, AddressInUseCode());
  EXPECT_FALSE(start.ServesNothing());

  // A single listener can be tried again on its own. It returns the system's code, and a failed
  // try leaves the count of the two running listeners alone.
  EXPECT_EQ(CreateListener(tg.gateway, config, kBackplaneTcpPort), AddressInUseCode());
  EXPECT_EQ(tg.state.listenerCount, 2);
}

TEST(StartServers, NeitherServicePortListeningIsNamedWithItsReason) {
  TestGateway tg;
  const int offset = FreePortOffset();
  const LoopbackSocket backplane = ListenLoopback(kBackplaneTcpPort + offset);
  const LoopbackSocket serial = ListenLoopback(kSerialTcpPort + offset);
  const ServiceStart start = StartServers(tg.gateway, {kLoopbackAddress, offset, false});
  EXPECT_TRUE(start.ServesNothing());
  EXPECT_EQ(tg.state.listenerCount, 1);  // port 10002 listens, and serves nobody
  const std::string inUse = AddressInUseText();
  EXPECT_EQ(NothingToServeText(start),
            "no service port can listen: port " + std::to_string(kBackplaneTcpPort + offset) +
                ": " + inUse + "; port " + std::to_string(kSerialTcpPort + offset) + ": " + inUse);
  // A failure with result -1 is worded as a socket that could not be created, and its port is
  // printed as it stands, with no offset added.
  EXPECT_EQ(NothingToServeText({{{10000, -1, ""}, {10003, -1, ""}}}),
            "no service port can listen: port 10000: no socket could be created; port 10003: no "
            "socket could be created");
}

TEST(CreateListener, EachFailureWritesItsTextAndReleasesTheLayerOnlyWhenNothingListens) {
  using Step = ScriptedSocketLayer::Step;
  // One row names the step that fails, the log lines expected for ports 10000 and 10003, the ports
  // left in entries 0 to 2, and the clean-ups. A bind or listen failure cleans up only while the
  // count is zero: once for attempt 0, but not for attempt 2, when 10000 and 10002 already listen.
  struct Case {
    int attempt;
    Step step;
    std::string status0;
    std::string status2;
    std::vector<int> ports;
    int cleanups;
  };
  const std::vector<int> all = {kBackplaneTcpPort, kIdleTcpPort, kSerialTcpPort};
  const std::vector<int> without10000 = {0, kIdleTcpPort, kSerialTcpPort};
  const std::vector<int> without10003 = {kBackplaneTcpPort, kIdleTcpPort, 0};
  const Case cases[] = {
      {0, Step::kCreate, "Server port 10000 create socket failed !", kListening10003, without10000,
       1},
      {0, Step::kBind, "Server port 10000 bind failed !", kListening10003, without10000, 1},
      {0, Step::kListen, "Server port 10000 listen failed !", kListening10003, without10000, 1},
      // A socket that cannot be created releases the layer whatever listens already.
      {2, Step::kCreate, kListening10000, "Server port 10003 create socket failed !", without10003,
       1},
      {2, Step::kBind, kListening10000, "Server port 10003 bind failed !", without10003, 0},
      {2, Step::kListen, kListening10000, "Server port 10003 listen failed !", without10003, 0},
      // Port 10002 reports nothing; 10003 keeps entry 2.
      {1, Step::kBind, kListening10000, kListening10003, {kBackplaneTcpPort, 0, kSerialTcpPort}, 0},
      {-1, Step::kNone, kListening10000, kListening10003, all, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("attempt " + std::to_string(c.attempt) + " step " +
                 std::to_string(static_cast<int>(c.step)));
    ScriptedGateway sg;
    sg.sockets.failingAttempt = c.attempt;
    sg.sockets.failingStep = c.step;
    // Without the wait for an address, start-up makes no clean-up of its own, so those counted
    // below come from the failing listener alone.
    StartServers(sg.gateway, {kLoopbackAddress, 0, false});
    EXPECT_EQ(NewLogLines(sg.tg), (std::vector{c.status0, c.status2}));  // port 10000's first
    EXPECT_EQ(sg.ListenerPorts(), c.ports);
    EXPECT_EQ(sg.sockets.cleanups, c.cleanups);
  }
}

// The numbers fit one look-up per start-up, with a clean-up before each restart and pauses of 1000
// ms. With four loop-back answers, the first comes before any comparison, the next three each cost
// a pause, and the fifth ends the wait: 3000 ms, 5 start-ups, 4 clean-ups.
TEST(StartServers, WaitsUpToTenPausesForAnAddressOutsideLoopback) {
  struct Case {
    const char* what;
    bool waitForAddress;
    int loopbackResolves;
    std::uint32_t pausedMs;
    int startups;
    int cleanups;
    const char* address;
  };
  const Case cases[] = {
      {"loop-back throughout", true, 1000, 10000, 11, 10, "127.0.0.1"},
      {"valid at the first comparison", true, 0, 0, 2, 1, "10.0.0.7"},
      {"valid after three pauses", true, 4, 3000, 5, 4, "10.0.0.7"},
      {"no wait asked for", false, 1000, 0, 1, 0, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedGateway sg;
    sg.sockets.loopbackResolves = c.loopbackResolves;
    StartServers(sg.gateway, {0, 0, c.waitForAddress});
    EXPECT_EQ(sg.tg.clock.PausedMs(), c.pausedMs);
    EXPECT_EQ(sg.sockets.startups, c.startups);
    EXPECT_EQ(sg.sockets.cleanups, c.cleanups);
    EXPECT_EQ(sg.tg.state.localIpText.Get(), c.address);
    EXPECT_EQ(sg.tg.state.listenerCount, 3);  // created anyway, whatever the address
  }
}

// The operator reaches listeners bound to one address there alone, whatever the host's name says.
TEST(StartServers, ABindAddressIsTheAddressShown) {
  const struct Case {
    std::uint32_t bindAddress;
    const char* shown;
  } cases[] = {
      {0, "10.0.0.7"},  // every address: the one found
      {kLoopbackAddress, "127.0.0.1"},
      {Ip(192, 168, 5, 9), "192.168.5.9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    ScriptedGateway sg;
    StartServers(sg.gateway, {c.bindAddress, 0, true});
    EXPECT_EQ(sg.tg.state.localIpText.Get(), c.shown);
  }
}

TEST(ResolveLocalAddress, PrefersTheHostNameThenTheInterfacesThenLoopback) {
  struct Case {
    const char* hostName;
    std::vector<std::uint32_t> hostAddresses;
    std::vector<std::uint32_t> interfaces;
    const char* address;
  };
  const Case cases[] = {
      {"", {Ip(10, 0, 0, 1)}, {Ip(10, 0, 0, 2)}, "old"},  // no host name: left as it was
      {"controller", {}, {Ip(10, 0, 0, 2)}, "old"},       // the name does not resolve
      {"controller", {Ip(10, 0, 0, 1), Ip(10, 0, 0, 9)}, {}, "10.0.0.1"},
      // Only the first address of the name counts; a loop-back one sends us to the interfaces.
      {"controller", {kHostLoopback, Ip(10, 0, 0, 9)}, {Ip(10, 0, 0, 2)}, "10.0.0.2"},
      {"controller",
       {kHostLoopback},
       {Ip(127, 0, 0, 1), Ip(192, 168, 1, 5), Ip(10, 0, 0, 2)},
       "192.168.1.5"},
      {"controller", {kHostLoopback}, {Ip(127, 0, 0, 1)}, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    FakeClock clock;
    ScriptedSocketLayer sockets(clock);
    sockets.hostName = c.hostName;
    sockets.hostAddresses = c.hostAddresses;
    sockets.interfaces = c.interfaces;
    SharedText address;
    // A known earlier value tells an address left untouched from one that was written.
    address.Set("old");
    ResolveLocalAddress(sockets, address);
    EXPECT_EQ(address.Get(), c.address);
  }
}

TEST(NetworkInit, GivesUpAfter20000MsOfRefusalsLeavingTheAddressButResettingRecords) {
  ScriptedGateway sg;
  sg.sockets.startupWorks = false;
  // Each refusal costs a second, so about twenty of them use up the limit. With no pauses between
  // tries, this cost is what moves the clock.
  sg.sockets.startupCostMs = 1000;
  GatewayState& state = sg.tg.state;
  state.com1Client = {.tcpPort = kBackplaneTcpPort, .socketHandle = 9, .active = 1};
  // Entry 4 lies beyond the three entries that StartServers fills, so the reset has to reach
  // further into the table than those.
  state.listenerTable[4] = {.tcpPort = kSerialTcpPort, .socketHandle = 8, .active = 1};
  state.localIpText.Set("old");

  EXPECT_EQ(NetworkInit(sg.gateway, state.localIpText), -1);
  EXPECT_GE(sg.tg.clock.TickMs(), kStartupLimitMs);
  EXPECT_EQ(sg.tg.clock.PausedMs(), 0u);  // retried at once, never paused
  EXPECT_EQ(state.localIpText.Get(), "old");
  EXPECT_EQ(state.com1Client.active, 0);
  EXPECT_EQ(state.com1Client.socketHandle, kNoSocket);
  // The reset clears the connection but keeps the record's service port.
  EXPECT_EQ(state.com1Client.tcpPort, kBackplaneTcpPort);
  EXPECT_EQ(state.listenerTable[4].active, 0);
}

}  // namespace
}  // namespace vask::test
