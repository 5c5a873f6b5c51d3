// The one start and stop of a gateway, on loop-back listeners over a gateway of doubles.
#include "gateway/gateway_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "bus/forwarding_bus.h"
#include "gateway/gateway_services.h"
#include "tests/support/captured_diagnostics.h"
#include "tests/support/loopback_client.h"
#include "tests/support/test_gateway.h"

namespace vask::test {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;

// Counts the worker's passes: each one ends in a wait.
class PassCountingSockets final : public RecordingSocketLayer {
 public:
  void WaitReady(std::span<const SocketHandle> readable, std::span<const SocketHandle> writable,
                 int timeoutMs) override {
    ++passes;
    RecordingSocketLayer::WaitReady(readable, writable, timeoutMs);
  }
  std::atomic<int> passes{0};
};

// A port-10003 line starts an exchange on COM3 that only a cancel ends before its minute.
class LongExchangeServices final : public RequestServices {
 public:
  explicit LongExchangeServices(SerialBus& bus) : bus_(bus) {}
  void ServeBackplane(PortRecord&, std::string_view) override {}
  void ServePassThrough(PortRecord&, std::string_view) override {
    started.count_down();
    std::array<char, 64> reply{};
    result = Exchange(bus_, 3, "$01M", reply, 60000);
  }
  std::latch started{1};
  std::atomic<BusResult> result{bus_result::kOk};

 private:
  SerialBus& bus_;
};

sim::SimConfig SilentCom3() {
  sim::SimConfig config;
  config.realisticTiming = true;  // COM3 never answers: an exchange waits out its timeout
  return config;
}

struct ServiceRig {
  explicit ServiceRig(sim::SimConfig config = {}) : tg(std::move(config)) {}

  TestGateway tg;
  PassCountingSockets sockets;
  Gateway gateway{tg.state, tg.slots, tg.bus, tg.clock, sockets, tg.app};
  LongExchangeServices services{tg.bus};
  NetworkConfig network{kLoopbackAddress, FreePortOffset(), false};
  GatewayService service{gateway, services, network};

  // What the caller's log would take when the service shows the listener lines.
  std::vector<std::string> shown;
  std::array<std::uint8_t, slotCount> configStateThen{};
  int passesThen = -1;
  bool Start() {
    return static_cast<bool>(service.Start([this] {
      shown = tg.state.messageBoard.TakeLogLines().lines;
      configStateThen = tg.table.configState;
      passesThen = sockets.passes;
    }));
  }
};

TEST(GatewayService, StartsTheSlotsAndTheListenersShowsTheirLinesAndThenStartsTheWorker) {
  ServiceRig rig;
  ASSERT_TRUE(rig.Start());
  EXPECT_THAT(rig.shown, ElementsAre(EndsWith("] Server port 10000 listening for COM1 ..."),
                                     EndsWith("] Server port 10003 listening for COM3 ...")));
  for (const std::uint8_t state : rig.configStateThen) EXPECT_EQ(state, kConfigStartup);
  EXPECT_EQ(rig.passesThen, 0);  // the worker starts after the lines are shown

  const LoopbackSocket client = ConnectLoopback(kBackplaneTcpPort + rig.network.portOffset);
  EXPECT_EQ(ReadReply(client.Get()), "!011\r");  // admitted by the worker
  rig.service.Stop();
  EXPECT_TRUE(WaitForPeerClose(client.Get()));
  EXPECT_EQ(rig.tg.state.com1Client.active, 0);
  EXPECT_FALSE(rig.tg.app.ExitRequested());  // ending the application is the caller's step
}

TEST(GatewayService, NothingToServeIsReportedOnStandardErrorAndEndsWithStatus1) {
  ServiceRig rig;
  const int offset = rig.network.portOffset;
  const LoopbackSocket backplane = ListenLoopback(kBackplaneTcpPort + offset);
  const LoopbackSocket serial = ListenLoopback(kSerialTcpPort + offset);
  CapturedDiagnostics captured;
  EXPECT_FALSE(rig.Start());
  EXPECT_THAT(rig.shown,
              ElementsAre("Server port 10000 bind failed !", "Server port 10003 bind failed !"));
  EXPECT_EQ(rig.tg.app.ExitCode(), 1);
  EXPECT_THAT(captured.Text(), HasSubstr("vask-gateway: error: no service port can listen: port " +
                                         std::to_string(kBackplaneTcpPort + offset) + ": "));
  rig.service.Stop();  // no worker to stop
  EXPECT_EQ(rig.sockets.passes, 0);
}

// Without the cancel the stop would wait out the exchange's minute.
TEST(GatewayService, StopCancelsARunningExchangeBeforeItJoinsTheWorker) {
  ServiceRig rig(SilentCom3());
  ASSERT_TRUE(rig.Start());
  const LoopbackSocket client = ConnectLoopback(kSerialTcpPort + rig.network.portOffset);
  ASSERT_EQ(ReadReply(client.Get()), "!011\r");
  SendText(client.Get(), "exchange\r");
  rig.services.started.wait();

  auto stopping = std::async(std::launch::async, [&] { rig.service.Stop(); });
  ASSERT_EQ(stopping.wait_for(std::chrono::milliseconds(kReadyWaitMs)), std::future_status::ready);
  EXPECT_EQ(rig.services.result, bus_result::kNoReply);
  EXPECT_TRUE(WaitForPeerClose(client.Get()));
}

// A bus whose running exchange cannot be cut short: the end goes on and says why it may wait.
class UncancellableBus final : public ForwardingBus {
 public:
  using ForwardingBus::ForwardingBus;
  Result<void> CancelExchanges() override {
    return SystemFailure(EMFILE, "no stop signal to wake a wait");
  }
};

TEST(GatewayService, SaysWhyTheEndWaitsForTheRunningExchange) {
  TestGateway tg;
  UncancellableBus bus(tg.bus);
  Gateway gateway{tg.state, tg.slots, bus, tg.clock, tg.sockets, tg.app};
  LongExchangeServices services{bus};
  GatewayService service{gateway, services, {kLoopbackAddress, FreePortOffset(), false}};
  CapturedDiagnostics captured;
  ASSERT_TRUE(service.Start([] {}));
  service.StopWorker();
  EXPECT_EQ(captured.Text(),
            "vask-gateway: warning: the end waits for the running exchange: no stop signal to "
            "wake a wait: Too many open files\n");
}

// A refused connection is the sign that nothing listens on the port any more.
bool Listens(int port) {
  try {
    ConnectLoopback(port);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

// After the quit command nothing may accept connections it never serves: every listener and
// client socket closes with the worker, one line on standard error says why, and what the
// program does next (the headless one ends, the window stays) runs once.
TEST(GatewayService, TheQuitCommandClosesEveryListenerAndClientAndThenRunsAfterQuit) {
  TestGateway tg;
  GatewayServices services(tg.gateway);
  const NetworkConfig network{kLoopbackAddress, FreePortOffset(), false};
  std::promise<void> quit;
  GatewayService service(tg.gateway, services, network, [&quit] { quit.set_value(); });
  CapturedDiagnostics captured;
  ASSERT_TRUE(service.Start([] {}));
  const int offset = network.portOffset;
  const LoopbackSocket backplane = ConnectLoopback(kBackplaneTcpPort + offset);
  ASSERT_EQ(ReadReply(backplane.Get()), "!011\r");
  const LoopbackSocket serial = ConnectLoopback(kSerialTcpPort + offset);
  ASSERT_EQ(ReadReply(serial.Get()), "!011\r");

  SendText(backplane.Get(), "$01Q00\r");
  EXPECT_EQ(ReadReply(backplane.Get()), "!01\r");
  EXPECT_TRUE(WaitForPeerClose(backplane.Get()));
  EXPECT_TRUE(WaitForPeerClose(serial.Get()));
  ASSERT_EQ(quit.get_future().wait_for(std::chrono::milliseconds(kReadyWaitMs)),
            std::future_status::ready);
  service.StopWorker();
  for (const int port : {kBackplaneTcpPort, kIdleTcpPort, kSerialTcpPort}) {
    EXPECT_FALSE(Listens(port + offset)) << port;
  }
  for (const PortRecord& entry : tg.state.listenerTable) EXPECT_EQ(entry.active, 0);
  EXPECT_EQ(tg.state.listenerCount, 0);
  EXPECT_EQ(tg.state.com3Client.active, 0);
  EXPECT_FALSE(tg.app.ExitRequested());                    // ending is the caller's step
  const std::vector<std::string> told = tg.events.Take();  // the status page's view
  ASSERT_GE(told.size(), 5u);
  EXPECT_THAT(std::vector<std::string>(told.end() - 5, told.end()),
              ElementsAre("listener_closed 10000", "closed 10000 quit", "listener_closed 10002",
                          "listener_closed 10003", "closed 10003 quit"));
  EXPECT_EQ(captured.Text(),
            "vask-gateway: info: port 10000: the quit command from 127.0.0.1 stopped the service: "
            "COM1, COM3 and ports 10000, 10002 and 10003 are closed\n");
}

// Tells when the first exchange on COM3 has begun.
class Com3Watch final : public ForwardingBus {
 public:
  using ForwardingBus::ForwardingBus;
  BusResult Send_Receive_Cmd(ComPort port, std::string_view command, std::span<char> reply,
                             std::uint16_t timeoutMs, std::uint16_t option,
                             std::uint16_t& written) override {
    if (port == 3 && !begun_.exchange(true)) begun.set_value();
    return ForwardingBus::Send_Receive_Cmd(port, command, reply, timeoutMs, option, written);
  }
  std::promise<void> begun;

 private:
  std::atomic<bool> begun_{false};
};

// Both ports admitted, on a gateway whose COM3 device never answers.
struct TwoPortRig {
  explicit TwoPortRig(sim::SimConfig config = SilentCom3()) : tg(std::move(config)) {
    EXPECT_TRUE(service.Start([] {}));
    serial = ConnectLoopback(kSerialTcpPort + network.portOffset);
    EXPECT_EQ(ReadReply(serial.Get()), "!011\r");
    backplane = ConnectLoopback(kBackplaneTcpPort + network.portOffset);
    EXPECT_EQ(ReadReply(backplane.Get()), "!011\r");
    NewLogLines(tg);
  }
  // Port 10003's client starts a minute's wait on the silent device.
  void Com3Waits() {
    SendText(serial.Get(), ":0A0000FFFF$01M\r");
    ASSERT_EQ(watch.begun.get_future().wait_for(std::chrono::milliseconds(kReadyWaitMs)),
              std::future_status::ready);
  }

  TestGateway tg;
  Com3Watch watch{tg.bus};
  Gateway gateway{tg.state, tg.slots, watch, tg.clock, tg.sockets, tg.app};
  GatewayServices services{gateway};
  NetworkConfig network{kLoopbackAddress, FreePortOffset(), false};
  GatewayService service{gateway, services, network};
  LoopbackSocket serial;
  LoopbackSocket backplane;
};

// Each COM port has a worker of its own: a configuration request on port 10000 is answered
// while a client of port 10003 waits on a device that never answers.
TEST(GatewayService, Port10000IsAnsweredWhilePort10003WaitsOnASilentDevice) {
  TwoPortRig rig;
  rig.Com3Waits();
  SendText(rig.backplane.Get(), "$01M\r");
  EXPECT_EQ(ReadReply(rig.backplane.Get()), "!01Xelvor7120\r");
  EXPECT_FALSE(WaitForReadable(rig.serial.Get(), 0));  // its wait goes on
  rig.service.Stop();
  EXPECT_TRUE(WaitForPeerClose(rig.serial.Get()));
}

// A client that sends its next request as soon as it has its answer is served request after
// request, and the rest of its port is not put off meanwhile: a second client is refused while
// the first still streams, and a stop ends the service.
TEST(GatewayService, AStreamingClientLeavesTheRestOfItsPortServed) {
  sim::SimConfig config;
  config.com3.other = "!01A";
  TwoPortRig rig(config);
  std::atomic<bool> enough{false};
  std::atomic<int> answered{0};
  std::promise<void> streaming;
  std::string wrong;
  std::thread streamer([&] {
    while (!enough) {
      SendText(rig.serial.Get(), ":0A000001F4$01M\r");
      if (const std::string reply = ReadReply(rig.serial.Get()); reply != "!01A\r") {
        wrong = reply;
        break;
      }
      if (++answered == 20) streaming.set_value();
    }
    if (answered < 20) streaming.set_value();
  });
  streaming.get_future().wait();
  LoopbackSocket newcomer = ConnectLoopback(kSerialTcpPort + rig.network.portOffset);
  std::string refusal;
  EXPECT_TRUE(WaitForPeerClose(newcomer.Get(), &refusal));
  EXPECT_EQ(refusal, "!01F\r");
  enough = true;
  streamer.join();
  EXPECT_EQ(wrong, "");
  rig.service.Stop();
  EXPECT_TRUE(WaitForPeerClose(rig.serial.Get()));
}

// A 'q' line or an exit command on either port ends both workers and closes both clients, in
// the order of their ports, without waiting for the other port's exchange to time out.
TEST(GatewayService, TheQuitLineAndTheExitCommandsEndBothWorkers) {
  struct Case {
    int port;
    const char* line;
    bool com3Waits;  // port 10003's client waits on the silent device meanwhile
  };
  const Case cases[] = {{kBackplaneTcpPort, "q\r", true},
                        {kBackplaneTcpPort, "$01EX3\r", true},
                        {kSerialTcpPort, "q\r", false},
                        {kSerialTcpPort, ":0A00000000$AAEX1\r", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const CapturedDiagnostics captured;  // each end says why on standard error
    TwoPortRig rig;
    if (c.com3Waits) rig.Com3Waits();
    const std::string com1 = std::to_string(rig.tg.state.com1Client.socketHandle);
    const std::string com3 = std::to_string(rig.tg.state.com3Client.socketHandle);
    SendText((c.port == kBackplaneTcpPort ? rig.backplane : rig.serial).Get(), c.line);
    EXPECT_TRUE(WaitForPeerClose(rig.serial.Get()));  // well before the exchange's minute
    rig.service.StopWorker();
    EXPECT_EQ(rig.tg.app.ExitCode(), 0);
    const std::vector<std::string> closed = NewLogLines(rig.tg);
    if (c.line[0] != '$') {
      EXPECT_TRUE(WaitForPeerClose(rig.backplane.Get()));
      EXPECT_THAT(closed, ElementsAre(EndsWith("Socket " + com1 + " and COM1 closed."),
                                      EndsWith("Socket " + com3 + " and COM3 closed.")));
    } else {
      EXPECT_THAT(closed, ElementsAre(EndsWith("Socket " + com3 + " and COM3 closed.")));
    }
  }
}

}  // namespace
}  // namespace vask::test
