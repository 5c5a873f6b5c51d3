#include "gateway/worker_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "gateway/network_startup.h"
#include "ports/close_client.h"
#include "ports/com_ports.h"
#include "state/message_board.h"
#include "tests/gateway/worker_fixture.h"
#include "tests/support/loopback_client.h"
#include "tests/support/test_gateway.h"
#include "tests/support/test_platform.h"

namespace vask::test {
namespace {

class Port10000HeldTest : public WorkerLoopTest {
  int HeldPort() const override { return kBackplaneTcpPort; }
};
class Port10002HeldTest : public WorkerLoopTest {
  int HeldPort() const override { return kIdleTcpPort; }
};

// A client of port 10002 stays out of the COM1 service though 10000's listener is missing.
TEST_F(Port10000HeldTest, Port10002ClientIsStillClosedUnserved) {
  LoopbackSocket client = ConnectAndPass(kIdleTcpPort);
  std::string received;
  EXPECT_TRUE(WaitForPeerClose(client.Get(), &received));
  EXPECT_EQ(received, "");
  EXPECT_EQ(tg.state.com1Client.active, 0);
  EXPECT_EQ(tg.state.comState[kBackplaneService.stateIndex], COM_CLOSED);
  EXPECT_TRUE(NewLogLines(tg).empty());
}

// A client of port 10003 is served though 10002's listener is missing.
TEST_F(Port10002HeldTest, Port10003ClientIsStillAdmittedToCom3) {
  LoopbackSocket client = ConnectAndPass(kSerialTcpPort);
  EXPECT_EQ(ReadReply(client.Get()), "!011\r");
  EXPECT_EQ(tg.state.com3Client.active, 1);
  EXPECT_EQ(tg.state.comState[kSerialService.stateIndex], COM_OPENED);
  const std::vector<std::string> log = NewLogLines(tg);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_THAT(log[1], testing::StartsWith("...Server 10003 accept IP 127.0.0.1 socket "));
}

TEST_F(WorkerLoopTest, SecondBackplaneClientIsRefusedWhileTheFirstGoesOnUnlogged) {
  LoopbackSocket first = ConnectAndPass(kBackplaneTcpPort);
  EXPECT_EQ(ReadReply(first.Get()), "!011\r");
  EXPECT_EQ(NewLogLines(tg).size(), 2u);  // COM1's open result and its detail line

  LoopbackSocket second = ConnectAndPass(kBackplaneTcpPort);
  std::string refusal;
  EXPECT_TRUE(WaitForPeerClose(second.Get(), &refusal));
  EXPECT_EQ(refusal, "!01F\r");
  EXPECT_TRUE(NewLogLines(tg).empty());

  SendText(first.Get(), "$01M\r");
  PassWhenReadable(tg.state.com1Client);
  EXPECT_EQ(services.lines, (std::vector<ServedLine>{{kBackplaneTcpPort, "$01M"}}));
}

TEST_F(WorkerLoopTest, Port10002ConnectionIsAcceptedUnansweredAndClosed) {
  LoopbackSocket client = ConnectAndPass(kIdleTcpPort);
  std::string received;
  EXPECT_TRUE(WaitForPeerClose(client.Get(), &received));
  EXPECT_EQ(received, "");
  EXPECT_EQ(tg.state.clientSeen, 1);
  EXPECT_EQ(tg.state.port10002Client.socketHandle, kNoSocket);
  EXPECT_EQ(tg.state.port10002Client.active, 0);
  EXPECT_EQ(tg.state.comState[kIdleService.stateIndex], COM_CLOSED);
  EXPECT_TRUE(NewLogLines(tg).empty());
}

TEST_F(WorkerLoopTest, ConnectionToAnOpenPortWithoutClientIsClosedUnserved) {
  tg.state.comState[kBackplaneService.stateIndex] = COM_OPENED;
  LoopbackSocket client = ConnectAndPass(kBackplaneTcpPort);
  std::string received;
  EXPECT_TRUE(WaitForPeerClose(client.Get(), &received));
  EXPECT_EQ(received, "");
  EXPECT_EQ(tg.state.com1Client.active, 0);
}

TEST_F(WorkerLoopTest, EachSilentClientIsClosedAfter30000MsWithItsOwnText) {
  LoopbackSocket backplane = ConnectAndPass(kBackplaneTcpPort);
  LoopbackSocket serial = ConnectAndPass(kSerialTcpPort);
  ASSERT_EQ(ReadReply(backplane.Get()), "!011\r");
  ASSERT_EQ(ReadReply(serial.Get()), "!011\r");
  const SocketHandle com1Socket = tg.state.com1Client.socketHandle;
  const SocketHandle com3Socket = tg.state.com3Client.socketHandle;
  NewLogLines(tg);

  tg.clock.Advance(29999);
  Passes(4);  // the sweep has looked at every port slot once
  EXPECT_EQ(tg.state.com1Client.active, 1);
  EXPECT_EQ(tg.state.com3Client.active, 1);
  EXPECT_EQ(tg.state.messageBoard.TimerText(), "29999");

  tg.clock.Advance(1);
  Passes(4);  // both closed between two refreshes of the log: both lines reach it
  const std::string idle = " closed.Client no operation over 30 seconds.";
  EXPECT_THAT(NewLogLines(tg),
              testing::UnorderedElementsAre(
                  "[12:00:00] Socket " + std::to_string(com1Socket) + ",COM1" + idle,
                  "[12:00:00] Socket " + std::to_string(com3Socket) + ",COM3" + idle));
  EXPECT_TRUE(WaitForPeerClose(backplane.Get()));
  EXPECT_TRUE(WaitForPeerClose(serial.Get()));
  EXPECT_EQ(tg.state.comState[kBackplaneService.stateIndex], COM_CLOSED);
  EXPECT_EQ(tg.state.comState[kSerialService.stateIndex], COM_CLOSED);
  EXPECT_EQ(tg.state.workerSleepMs, 100);
}

// What the status page counts: each listener, admission, refusal and close, with its reason.
TEST_F(WorkerLoopTest, TheWatcherIsToldOfListenersAdmissionsRefusalsAndClosesWithTheirReasons) {
  const std::vector<std::string> started = tg.events.Take();
  ASSERT_EQ(started.size(), 3u);
  EXPECT_THAT(started[0], testing::StartsWith("listening 10000 127.0.0.1:"));
  EXPECT_THAT(started[2], testing::StartsWith("listening 10003 127.0.0.1:"));

  LoopbackSocket first = ConnectAndPass(kBackplaneTcpPort);
  LoopbackSocket second = ConnectAndPass(kBackplaneTcpPort);
  LoopbackSocket idle = ConnectAndPass(kIdleTcpPort);
  EXPECT_TRUE(WaitForPeerClose(second.Get()));
  EXPECT_EQ(ReadReply(first.Get()), "!011\r");  // unread, it would make the close a reset
  first.Reset();
  PassWhenReadable(tg.state.com1Client);
  LoopbackSocket serial = ConnectAndPass(kSerialTcpPort);
  tg.clock.Advance(30000);
  Passes(4);
  EXPECT_EQ(tg.events.Take(),
            (std::vector<std::string>{"admitted 10000 127.0.0.1 opened", "refused 10000 port_taken",
                                      "refused 10002 not_served", "closed 10000 peer_closed",
                                      "admitted 10003 127.0.0.1 opened", "closed 10003 idle"}));
}

TEST_F(WorkerLoopTest, ConfiguredIdleLimitClosesWithTheSameTextAndZeroNeverCloses) {
  struct Case {
    std::uint32_t limitMs;
    std::uint32_t quietMs;
    bool closed;
  };
  const Case cases[] = {{5000, 4999, false}, {5000, 5000, true}, {0, 100 * kIdleLimitMs, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.limitMs) + " " + std::to_string(c.quietMs));
    tg.state.idleTimeoutMs[kBackplaneService.stateIndex] = c.limitMs;
    LoopbackSocket client = ConnectAndPass(kBackplaneTcpPort);
    ASSERT_EQ(ReadReply(client.Get()), "!011\r");
    NewLogLines(tg);
    tg.clock.Advance(c.quietMs);
    Passes(4);
    EXPECT_EQ(tg.state.com1Client.active == 0, c.closed);
    if (c.closed) {
      EXPECT_THAT(NewLogLines(tg),
                  testing::ElementsAre(testing::EndsWith(
                      ",COM1 closed.Client no operation over 30 seconds.")));  // whatever the limit
    } else {
      CloseClient(tg.gateway, CloseForm::kClient, tg.state.com1Client, CloseReason::kPeerClosed);
    }
  }
}

// A client admitted with "!01F" that stays silent would keep its port refused to everyone,
// even once the device is back: the idle limit closes it as any other.
TEST_F(WorkerLoopTest, ClientWhoseComPortIsOccupiedIsClosedForIdlenessToo) {
  sim::SimConfig config;
  config.backplaneOpenResult = bus_result::kOpenFailed;
  tg.sim.SetConfig(config);
  LoopbackSocket client = ConnectAndPass(kBackplaneTcpPort);
  EXPECT_EQ(ReadReply(client.Get()), "!01F\r");
  const SocketHandle socket = tg.state.com1Client.socketHandle;
  EXPECT_EQ(NewLogLines(tg),
            (std::vector<std::string>{"[12:00:00] COM1 is occupied by another application,",
                                      "...please close the application which occuping the COM1."}));

  tg.clock.Advance(kIdleLimitMs - 1);
  Passes(4);
  EXPECT_EQ(tg.state.com1Client.active, 1);
  tg.clock.Advance(1);
  Passes(4);
  EXPECT_EQ(tg.state.com1Client.active, 0);
  EXPECT_TRUE(WaitForPeerClose(client.Get()));
  EXPECT_EQ(NewLogLines(tg),
            (std::vector<std::string>{"[12:00:00] Socket " + std::to_string(socket) +
                                      ",COM1 closed.Client no operation over 30 seconds."}));
  EXPECT_EQ(tg.state.comState[kBackplaneService.stateIndex], COM_CLOSED);

  tg.sim.SetConfig(sim::SimConfig{});  // the device is back: the next client gets it
  LoopbackSocket next = ConnectAndPass(kBackplaneTcpPort);
  EXPECT_EQ(ReadReply(next.Get()), "!011\r");
}

TEST_F(WorkerLoopTest, ClosedClientIsLoggedAndTheNextOneOpensCom1Again) {
  LoopbackSocket first = ConnectAndPass(kBackplaneTcpPort);
  ASSERT_EQ(ReadReply(first.Get()), "!011\r");
  const SocketHandle socket = tg.state.com1Client.socketHandle;
  NewLogLines(tg);

  first.Reset();
  PassWhenReadable(tg.state.com1Client);
  EXPECT_EQ(NewLogLines(tg),
            (std::vector<std::string>{"[12:00:00] Socket " + std::to_string(socket) +
                                      " and COM1 closed."}));
  EXPECT_EQ(tg.state.comState[kBackplaneService.stateIndex], COM_CLOSED);
  EXPECT_FALSE(tg.bus.IsOpen(1));

  LoopbackSocket second = ConnectAndPass(kBackplaneTcpPort);
  EXPECT_EQ(ReadReply(second.Get()), "!011\r");
  EXPECT_EQ(tg.state.comState[kBackplaneService.stateIndex], COM_OPENED);
  EXPECT_TRUE(tg.bus.IsOpen(1));
}

// A slow exchange (here 32 s of the pass-through timeout) must not count as the client's silence.
TEST(ReceiveRequest, IdleTimeRestartsWhenTheAnswerHasGone) {
  for (const int port : {kBackplaneTcpPort, kSerialTcpPort}) {
    SCOPED_TRACE(port);
    TestGateway tg;
    RecordingServices services;
    services.onLine = [&](PortRecord&) { tg.clock.Advance(32000); };
    const bool backplane = port == kBackplaneTcpPort;
    const PortStateIndex index = ServiceOfTcpPort(port)->stateIndex;
    PortRecord& record = backplane ? tg.state.com1Client : tg.state.com3Client;
    const ClientEnd client = tg.Connect(record, port);
    tg.state.comState[index] = COM_OPENED;
    tg.state.idleTimeoutMs[index] = 30000;
    tg.clock.SetTick(1000);
    client.Write(":0A00007D00$01M\r");
    ReceiveRequest(tg.gateway, services, record);
    EXPECT_EQ(tg.state.lastActivityTick[index], 33000u);

    tg.state.sweepIndex = index;
    SweepIdleStep(tg.gateway);
    EXPECT_EQ(record.active, 1);
  }
}

// A client whose next line comes while its last is served has it served in the same turn;
// when a stop is asked meanwhile, the line waits for the pass, which ends the worker first.
TEST(ReceiveRequest, AStreamingClientsNextLineIsServedAtOnceUnlessAStopIsAsked) {
  if (!LayerReceivesStreaming()) GTEST_SKIP() << "every request has its pass here";
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "a stop is asked" : "no stop");
    TestGateway tg;
    RecordingServices services;
    std::stop_source stop;
    PortRecord& record = tg.state.com3Client;
    const ClientEnd client = tg.Connect(record, kSerialTcpPort);
    services.onLine = [&](PortRecord&) {
      if (services.lines.size() != 1) return;
      client.Write(":0A000001F4$02M\r");
      if (stopped) stop.request_stop();
    };
    client.Write(":0A000001F4$01M\r");
    const std::array<SocketHandle, 1> watched{record.socketHandle};
    tg.sockets.WaitReady(watched, {}, kReadyWaitMs);
    ReceiveRequest(tg.gateway, services, record, {}, stop.get_token());
    std::vector<ServedLine> expected{{kSerialTcpPort, ":0A000001F4$01M"}};
    if (!stopped) expected.push_back({kSerialTcpPort, ":0A000001F4$02M"});
    EXPECT_EQ(services.lines, expected);
    EXPECT_EQ(record.active, 1);
  }
}

// Sees whether both client records were already closed when the application was ended.
class SnapshotApplication final : public Application {
 public:
  explicit SnapshotApplication(const GatewayState& state) : state_(state) {}
  void Exit(int code) override {
    code_ = code;
    recordsClosed_ = state_.com1Client.active == 0 && state_.com3Client.active == 0;
    exited_ = true;
  }
  bool ExitRequested() const override { return exited_; }
  int Code() const { return code_; }
  bool RecordsClosedAtExit() const { return recordsClosed_; }

 private:
  const GatewayState& state_;
  bool exited_ = false;
  bool recordsClosed_ = false;
  int code_ = -1;
};

TEST(ReceiveRequest, LineBeginningWithLowerCaseQEndsTheApplicationOnEitherPort) {
  struct Case {
    const char* line;
    bool quits;
  };
  const Case cases[] = {{"q\r", true}, {"quit\r", true}, {"Q\r", false}, {" q\r", false}};
  for (const int port : {kBackplaneTcpPort, kSerialTcpPort}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.line) + " on port " + std::to_string(port));
      TestGateway tg;
      SnapshotApplication app(tg.state);
      Gateway gateway{tg.state, tg.slots, tg.bus, tg.clock, tg.sockets, app};
      RecordingServices services;
      const ClientEnd com1 = tg.Connect(tg.state.com1Client, kBackplaneTcpPort);
      const ClientEnd com3 = tg.Connect(tg.state.com3Client, kSerialTcpPort);
      (port == kBackplaneTcpPort ? com1 : com3).Write(c.line);

      ServiceClients(gateway, services);
      EXPECT_EQ(app.ExitRequested(), c.quits);
      EXPECT_EQ(tg.state.quitRequested != 0, c.quits);
      EXPECT_EQ(services.lines.empty(), c.quits);
      if (!c.quits) continue;
      EXPECT_EQ(app.Code(), 0);
      EXPECT_TRUE(app.RecordsClosedAtExit());
      EXPECT_TRUE(com1.PeerClosed());
      EXPECT_TRUE(com3.PeerClosed());
    }
  }
}

TEST(ServiceClients, ServesNothingMoreOnceTheApplicationIsEnding) {
  TestGateway tg;
  RecordingServices services;
  services.onLine = [&](PortRecord&) { tg.app.Exit(0); };  // as the exit commands do
  const ClientEnd com1 = tg.Connect(tg.state.com1Client, kBackplaneTcpPort);
  const ClientEnd com3 = tg.Connect(tg.state.com3Client, kSerialTcpPort);
  com1.Write("$01E1\r");
  com3.Write(":pending\r");

  ServiceClients(tg.gateway, services);
  EXPECT_EQ(services.lines, (std::vector<ServedLine>{{kBackplaneTcpPort, "$01E1"}}));
}

TEST(ServiceClients, QuietConnectionsEachAdvanceTheAutoConfigPollWhileItIsOn) {
  TestGateway tg;
  RecordingServices services;
  tg.OpenBackplane();
  const ClientEnd com1 = tg.Connect(tg.state.com1Client, kBackplaneTcpPort);
  const ClientEnd com3 = tg.Connect(tg.state.com3Client, kSerialTcpPort);
  SlotTable& table = tg.table;

  table.autoConfigEnabled = 1;
  table.autoConfigSlot = 7;
  ServiceClients(tg.gateway, services);
  std::vector<int> refreshed;
  for (const test::RecordedExchange& e : tg.bus.Exchanges()) {
    if (e.command == "$00M") refreshed.push_back(e.slot);
  }
  EXPECT_EQ(refreshed, (std::vector<int>{7, 0}));
  EXPECT_EQ(table.autoConfigSlot, 1);

  table.autoConfigEnabled = 0;
  tg.bus.ClearExchanges();
  ServiceClients(tg.gateway, services);
  EXPECT_TRUE(tg.bus.Exchanges().empty());
  EXPECT_EQ(table.autoConfigSlot, 1);
}

// The port-10000 client gone (COM1 closed) or refused (occupied): a quiet port-10003 client
// must not refresh the slots over the closed slot bus and blank their names.
TEST(ServiceClients, AutoConfigPollWaitsWhileCom1IsNotOpen) {
  for (const std::int32_t com1 : {COM_CLOSED, COM_OCCUPIED}) {
    TestGateway tg;
    RecordingServices services;
    const ClientEnd com3 = tg.Connect(tg.state.com3Client, kSerialTcpPort);
    tg.state.comState[kBackplaneService.stateIndex] = com1;
    tg.table.moduleName[0].Set("QM020");
    tg.table.autoConfigEnabled = 1;
    tg.table.autoConfigSlot = 0;
    ServiceClients(tg.gateway, services);
    EXPECT_TRUE(tg.bus.Exchanges().empty()) << com1;
    EXPECT_EQ(tg.table.moduleName[0].Get(), "QM020") << com1;
    EXPECT_EQ(tg.table.autoConfigSlot, 0) << com1;
  }
}

// Records what the pause waits on and counts the releases of the socket layer.
class ObservedSocketLayer final : public RecordingSocketLayer {
 public:
  void WaitReady(std::span<const SocketHandle> readable, std::span<const SocketHandle> writable,
                 int timeoutMs) override {
    waited.assign(readable.begin(), readable.end());
    waitedWritable.assign(writable.begin(), writable.end());
    waitedMs = timeoutMs;
    RecordingSocketLayer::WaitReady(readable, writable, timeoutMs);
  }
  void Cleanup() override { ++cleanups; }

  std::vector<SocketHandle> waited;
  std::vector<SocketHandle> waitedWritable;
  int waitedMs = -1;
  int cleanups = 0;
};

struct ObservedGateway {
  TestGateway tg;
  ObservedSocketLayer sockets;
  Gateway gateway{tg.state, tg.slots, tg.bus, tg.clock, sockets, tg.app};
};

TEST(PauseBetweenPasses, WaitsAtMostWorkerSleepMsOnListenersAndServedClients) {
  struct Case {
    bool watchListeners;
    std::int32_t clientSeen;
    std::vector<SocketHandle> waited;
  };
  // Listener entries hold sockets 100 and 101 (entry 2 is empty); only com1Client is admitted.
  const Case cases[] = {{true, 1, {100, 101, 200}}, {false, 1, {200}}, {true, 0, {100, 101}}};
  for (const Case& c : cases) {
    ObservedGateway og;
    GatewayState& state = og.tg.state;
    state.listenerTable[0] = {.socketHandle = 100, .active = 1};
    state.listenerTable[1] = {.socketHandle = 101, .active = 1};
    state.listenerTable[2] = {.socketHandle = 102, .active = 0};
    state.com1Client = {.socketHandle = 200, .active = 1};
    state.com3Client = {.socketHandle = 300, .active = 0};
    state.clientSeen = c.clientSeen;
    state.workerSleepMs = 1;
    state.comState[kBackplaneService.stateIndex] = COM_OPENED;
    og.tg.table.autoConfigEnabled = 1;  // polled over the open COM1: the pace of workerSleepMs

    PauseBetweenPasses(og.gateway, c.watchListeners);
    EXPECT_EQ(og.sockets.waited, c.waited);
    EXPECT_EQ(og.sockets.waitedMs, 1);
  }
}

// A line received already is handled at once: its client may send nothing more to wake the
// pause. A client waiting for room for its reply's rest is not read from: its requests must
// not end the pause, room to send must.
TEST(PauseBetweenPasses, DoesNotWaitWhileALineIsHeldAndWatchesARestForRoom) {
  struct Case {
    const char* received;
    bool rest;  // the rest of a reply waits
    int waitedMs;
  };
  const Case cases[] = {{"", false, 1},          {"$01", false, 1}, {"$01M\r", false, 0},
                        {"$01M\r$01", false, 0}, {"", true, 1},     {"$01M\r", true, 1}};
  for (const Case& c : cases) {
    ObservedGateway og;
    GatewayState& state = og.tg.state;
    const ClientEnd client = og.tg.Connect(state.com1Client, kBackplaneTcpPort);
    state.clientSeen = 1;
    state.workerSleepMs = 1;
    state.comState[kBackplaneService.stateIndex] = COM_OPENED;
    og.tg.table.autoConfigEnabled = 1;  // polled over the open COM1: the pace of workerSleepMs
    const std::string_view received = c.received;
    std::copy(received.begin(), received.end(), state.com1Client.requests.ReceiveSpace().begin());
    state.com1Client.requests.Received(received.size());
    state.com1Client.requests.FrameLine(LineEnds::kCrOrLf);  // as the receive step leaves it
    if (c.rest) state.com1Client.unsent.Keep(std::string_view("!01Xelvor7120\r"), 3);

    PauseBetweenPasses(og.gateway, false);
    SCOPED_TRACE(std::string(c.received) + (c.rest ? " behind a rest" : ""));
    EXPECT_EQ(og.sockets.waitedMs, c.waitedMs);
    const std::vector<SocketHandle> client1{state.com1Client.socketHandle};
    EXPECT_EQ(og.sockets.waited, c.rest ? std::vector<SocketHandle>{} : client1);
    EXPECT_EQ(og.sockets.waitedWritable, c.rest ? client1 : std::vector<SocketHandle>{});
  }
}

// With AutoConfig off nothing is due before a readable socket or the next idle limit, so the
// pause may be longer than the 1 ms pace; it never lets an idle limit pass unnoticed.
TEST(PauseBetweenPasses, LastsUntilTheNextIdleLimitWhileAutoConfigIsOff) {
  struct Case {
    const char* what;
    std::int32_t com1State;
    std::uint8_t autoConfig;
    std::uint32_t quietMs;  // of COM1's client
    std::uint32_t limitMs;  // its idle limit; 0 none
    int waitedMs;
  };
  const Case cases[] = {
      {"far from the limit: the longest pause", COM_OPENED, 0, 1000, 30000, 100},
      {"10 ms before the limit", COM_OPENED, 0, 29990, 30000, 10},
      {"past the limit: the pace, until the sweep reaches the port", COM_OPENED, 0, 30005, 30000,
       1},
      {"no idle limit", COM_OPENED, 0, 30005, 0, 100},
      {"AutoConfig on: the pace", COM_OPENED, 1, 1000, 30000, 1},
      {"no COM port open: nothing is due", COM_CLOSED, 0, 1000, 30000, 1000},
  };
  for (const Case& c : cases) {
    ObservedGateway og;
    GatewayState& state = og.tg.state;
    state.comState[kBackplaneService.stateIndex] = c.com1State;
    state.workerSleepMs = c.com1State == COM_OPENED ? 1 : 100;
    state.idleTimeoutMs[kBackplaneService.stateIndex] = c.limitMs;
    og.tg.clock.SetTick(50000);
    state.lastActivityTick[kBackplaneService.stateIndex] = 50000 - c.quietMs;
    og.tg.table.autoConfigEnabled = c.autoConfig;

    PauseBetweenPasses(og.gateway, false);
    EXPECT_EQ(og.sockets.waitedMs, c.waitedMs) << c.what;
  }
}

// With no client nothing is due: the pause lasts until a listener or a wake ends it, whatever
// the pace and AutoConfig say; only the retry after a failed admission keeps a limit.
TEST(PauseBetweenPasses, WithNoClientWaitsWithoutALimitUnlessAnAdmissionFailed) {
  struct Case {
    std::uint8_t autoConfig;
    bool watchListeners;
    int waitedMs;
  };
  const Case cases[] = {{0, true, -1}, {1, true, -1}, {0, false, 1000}};
  for (const Case& c : cases) {
    ObservedGateway og;
    og.tg.state.workerSleepMs = 100;  // as both COM ports closed leave it
    og.tg.table.autoConfigEnabled = c.autoConfig;
    og.sockets.Wake();  // the wait itself ends at once
    PauseBetweenPasses(og.gateway, c.watchListeners);
    EXPECT_EQ(og.sockets.waitedMs, c.waitedMs) << int{c.autoConfig} << c.watchListeners;
  }
}

// Runs the loop on its own thread; false when it did not end in time (it is then made to end
// by the quit flag, which it always obeys).
bool LoopEnds(Gateway& gateway, RequestServices& services, std::stop_source* stop = nullptr) {
  std::promise<int> result;
  std::future<int> ended = result.get_future();
  std::jthread worker([&](std::stop_token token) {
    result.set_value(WorkerLoop(gateway, services, stop != nullptr ? stop->get_token() : token));
  });
  if (stop != nullptr && stop->request_stop()) gateway.sockets.Wake();  // as PortWorkers does
  const bool inTime =
      ended.wait_for(std::chrono::milliseconds(kReadyWaitMs)) == std::future_status::ready;
  if (!inTime) gateway.state.quitRequested = 1;
  worker.join();
  return inTime && ended.get() == 0;
}

TEST(WorkerLoop, EndsAfterThePassThatSetTheQuitFlagAndReleasesTheSocketLayer) {
  ObservedGateway og;
  RecordingServices services;
  services.onLine = [&](PortRecord&) { og.tg.state.quitRequested = 1; };  // as $01Q does
  const ClientEnd com1 = og.tg.Connect(og.tg.state.com1Client, kBackplaneTcpPort);
  og.tg.state.clientSeen = 1;
  com1.Write("$01Q00\r");

  EXPECT_TRUE(LoopEnds(og.gateway, services));
  EXPECT_EQ(services.lines.size(), 1u);
  EXPECT_EQ(og.sockets.cleanups, 1);
}

TEST(WorkerLoop, EndsWhenTheApplicationEndsWithoutTheQuitFlag) {
  TestGateway tg;
  RecordingServices services;
  services.onLine = [&](PortRecord&) { tg.app.Exit(0); };
  const ClientEnd com1 = tg.Connect(tg.state.com1Client, kBackplaneTcpPort);
  tg.state.clientSeen = 1;
  com1.Write("$01E1\r");

  EXPECT_TRUE(LoopEnds(tg.gateway, services));
  EXPECT_EQ(tg.state.quitRequested, 0);
}

TEST(WorkerLoop, EndsWhenStopIsRequested) {
  TestGateway tg;
  RecordingServices services;
  std::stop_source stop;
  EXPECT_TRUE(LoopEnds(tg.gateway, services, &stop));
  EXPECT_EQ(tg.state.quitRequested, 0);
}

}  // namespace
}  // namespace vask::test
