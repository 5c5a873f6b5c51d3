// The layers behind --verbose, --trace and --status-http, one by one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "bus/sim/sim_bus.h"
#include "tests/support/test_gateway.h"
#include "views/exchange_counters.h"
#include "views/exchange_lines.h"
#include "views/exchange_watch.h"
#include "views/operator_views.h"

namespace vask::test {
namespace {

using views::CountingBus;

TEST(OperatorViews, WithNothingSwitchedOnTheGatewayGetsThePlainBusAndSockets) {
  sim::SimBus bus;
  RecordingSocketLayer sockets;
  GatewayState state;
  SlotTable table;
  SlotSelection selection(bus);
  FakeClock clock;
  views::OperatorViews plain({}, bus, sockets, clock, state, table, selection);
  const Result<void> started = plain.Start();
  ASSERT_TRUE(started) << started.Error();
  EXPECT_EQ(&plain.Bus(), &bus);
  EXPECT_EQ(&plain.Sockets(), &sockets);

  views::ViewOptions verbose;
  verbose.verbose = true;
  views::OperatorViews watched(verbose, bus, sockets, clock, state, table, selection);
  EXPECT_NE(&watched.Sockets(), &sockets);
  EXPECT_EQ(&watched.Bus(), &bus);  // the bus is watched only for the status page
}

TEST(OperatorViews, ATraceThatCannotBeOpenedIsWhyTheStartFails) {
  sim::SimBus bus;
  RecordingSocketLayer sockets;
  GatewayState state;
  SlotTable table;
  SlotSelection selection(bus);
  FakeClock clock;
  TempDir dir;
  views::ViewOptions traced;
  traced.trace = dir / "no-folder" / "trace";
  views::OperatorViews watching(traced, bus, sockets, clock, state, table, selection);
  const Result<void> started = watching.Start();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.Error(),
            "--trace: cannot open " + traced.trace.string() + ": " + NoSuchFolderText());
}

// The end of the program must not wait behind the watching layers: the window's Exit cancels
// the running exchange through the bus it was given, and a stop request wakes the worker's
// pause through its socket layer. (Without them each wait below would last a minute.)
TEST(OperatorViews, StopRequestsPassThroughTheWatchingLayers) {
  sim::SimConfig silent;
  silent.realisticTiming = true;  // COM3 never answers: an exchange waits out its timeout
  sim::SimBus sim(silent);
  FakeClock clock;
  const SlotSelection selection(sim);
  CountingBus bus(sim, clock, selection);
  ASSERT_EQ(bus.Open_Com(3, 115200, 8, 0, 0), bus_result::kOk);
  bus.CancelExchanges();
  auto exchange = std::async(std::launch::async, [&] {
    std::array<char, 64> reply{};
    std::uint16_t written = 0;
    return bus.Send_Receive_Cmd(3, "$01M", reply, 60000, 0, written);
  });
  ASSERT_EQ(exchange.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(exchange.get(), bus_result::kNoReply);

  SystemSocketLayer sockets;
  views::WatchedSocketLayer watched(sockets, clock,
                                    {[](SocketHandle) { return 0; }, [] { return -1; }}, {});
  watched.Wake();
  auto pause = std::async(std::launch::async, [&] { watched.WaitReady({}, {}, 60000); });
  ASSERT_EQ(pause.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(CountingBus, CountsEachSlotsExchangesTimeoutsAndErrorsAndTheirMedianTime) {
  sim::SimConfig config;
  config.slots[2].emplace().replies = {{"$002", "!00"}};
  config.slots[2]->results = {{"$007", bus_result::kNoReply}, {"$008", bus_result::kBadChecksum}};
  config.com3.replies = {{"$01M", "!01QX217"}};
  sim::SimBus sim(config);
  FakeClock clock;
  SlotSelection selection(sim);
  CountingBus bus(sim, clock, selection);
  ASSERT_EQ(bus.Open_Com(1, 115200, 8, 0, 0), bus_result::kOk);
  ASSERT_EQ(bus.Open_Com(3, 115200, 8, 0, 0), bus_result::kOk);
  std::array<char, 64> reply{};
  std::uint16_t written = 0;
  selection.Probe(2);  // the slot the exchanges reach, whoever selected it
  for (const char* command : {"$002", "$002", "$007", "$008"}) {
    bus.Send_Receive_Cmd(1, command, reply, 100, 0, written);
  }
  bus.Send_Receive_Cmd(3, "$01M", reply, 100, 0, written);

  const auto counts = bus.Snapshot().rows;
  EXPECT_EQ(counts[2].requests, 4u);
  EXPECT_EQ(counts[2].timeouts, 1u);
  EXPECT_EQ(counts[2].errors, 1u);
  ASSERT_TRUE(counts[2].medianMs);
  EXPECT_GE(*counts[2].medianMs, 0.0);
  EXPECT_EQ(counts[views::kCom3Row].requests, 1u);
  EXPECT_EQ(counts[0].requests, 0u);
  EXPECT_FALSE(counts[0].medianMs);
}

// Each exchange takes the time it is given, on the fake clock.
class TimedBus final : public SerialBus {
 public:
  explicit TimedBus(FakeClock& clock) : clock_(clock) {}
  BusResult Open_Com(ComPort, std::uint32_t, std::uint8_t, std::uint8_t, std::uint8_t) override {
    return bus_result::kOk;
  }
  BusResult Change_Config(ComPort, std::uint32_t, std::uint8_t, std::uint8_t,
                          std::uint8_t) override {
    return bus_result::kOk;
  }
  BusResult Send_Receive_Cmd(ComPort, std::string_view, std::span<char>, std::uint16_t,
                             std::uint16_t, std::uint16_t&) override {
    clock_.Advance(std::chrono::duration_cast<std::chrono::nanoseconds>(next));
    return bus_result::kOk;
  }
  BusResult Close_Com(ComPort) override { return bus_result::kOk; }
  void ChangeSlotToB5X(std::uint8_t) override {}

  std::chrono::duration<double, std::milli> next{0};

 private:
  FakeClock& clock_;
};

// The median of the last 101 exchanges' times, each as long as the clock says; of an even count
// the upper of the middle two.
TEST(CountingBus, TheMedianIsThatOfTheRecentExchangesTimesOnTheClock) {
  std::vector<double> window(101, 1.0);
  window.insert(window.end(), 60, 9.0);  // of all 161 the median would be 1
  struct Case {
    std::vector<double> ms;
    double median;
  };
  const Case cases[] = {
      {{1.5}, 1.5}, {{3, 1, 2}, 2}, {{0.25, 40, 0.5}, 0.5}, {{4, 1, 3, 2}, 3}, {window, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.ms.size()) + " exchanges");
    FakeClock clock;
    TimedBus timed(clock);
    const SlotSelection selection(timed);
    CountingBus bus(timed, clock, selection);
    std::array<char, 16> reply{};
    for (const double ms : c.ms) {
      timed.next = std::chrono::duration<double, std::milli>(ms);
      Exchange(bus, 1, "$01M", reply, 100);
    }
    const auto counts = bus.Snapshot().rows;
    EXPECT_EQ(counts[0].requests, c.ms.size());
    ASSERT_TRUE(counts[0].medianMs);
    EXPECT_DOUBLE_EQ(*counts[0].medianMs, c.median);
  }
}

// The scan's own queries are counted apart, in no count of the clients' exchanges or their
// times; the times fall into the bucket whose bound they do not exceed.
TEST(CountingBus, CountsTheScansProbesApartAndEachTimeInItsBucket) {
  FakeClock clock;
  TimedBus timed(clock);
  SlotSelection selection(timed);
  CountingBus bus(timed, clock, selection);
  std::array<char, 16> reply{};
  selection.Probe(7);
  {
    const SlotSelection::ProbeExchange probe(selection);
    timed.next = std::chrono::milliseconds(50);
    Exchange(bus, 1, "$00M", reply, 50);
  }
  for (const double ms : {0.5, 0.6, 30000.0, 40000.0}) {
    timed.next = std::chrono::duration<double, std::milli>(ms);
    Exchange(bus, 1, "$01M", reply, 100);
  }
  const views::ExchangeSnapshot snapshot = bus.Snapshot();
  EXPECT_EQ(snapshot.rows[7].probes, 1u);
  EXPECT_EQ(snapshot.rows[7].requests, 4u);
  EXPECT_DOUBLE_EQ(*snapshot.rows[7].medianMs, 30000);
  const views::ExchangeTimes& com1 = snapshot.times[0];
  EXPECT_EQ(com1.buckets[0], 1u);  // 0.5 ms: at the first bound, 0.0005 s
  EXPECT_EQ(com1.buckets[1], 1u);  // 0.6 ms
  EXPECT_EQ(com1.buckets[views::kExchangeSecondsBounds.size() - 1], 1u);  // 30 s
  EXPECT_EQ(com1.buckets.back(), 1u);                                     // above every bound
  EXPECT_NEAR(com1.sumSeconds, 70.0011, 1e-9);
}

// Takes at most ten bytes of each send, as a socket with little room does.
class TenBytesAtATime final : public RecordingSocketLayer {
 public:
  long SendNow(SocketHandle s, std::span<const char> bytes) override {
    return RecordingSocketLayer::SendNow(s, bytes.first(std::min<std::size_t>(10, bytes.size())));
  }
};

// The lines of --verbose and --trace, with the time between request and reply and the UTC
// stamp from the clock; a reply that leaves in parts is one reply.
TEST(WatchedSocketLayer, ReportsEachRequestReplyAndNoticeWithTheClocksTimes) {
  TestGateway tg;
  TenBytesAtATime sockets;
  const ClientEnd client = tg.Connect(tg.state.com1Client, kBackplaneTcpPort);
  const SocketHandle served = tg.state.com1Client.socketHandle;
  std::vector<std::string> verbose;
  std::vector<std::string> traced;
  views::WatchedSocketLayer watched(
      sockets, tg.clock,
      {[served](SocketHandle s) { return s == served ? kBackplaneTcpPort : 0; }, [] { return 3; }},
      {[&](const views::ExchangeEvent& e) {
        verbose.push_back(views::ExchangeLine(e));
        traced.push_back(views::TraceLine(e));
      }});

  watched.RequestTaken(served, "$01M");
  tg.clock.Advance(std::chrono::microseconds(214));
  const std::string_view reply = "!01Xelvor7120\r";
  EXPECT_EQ(watched.SendNow(served, reply), 10);
  EXPECT_EQ(watched.SendNow(served, reply.substr(10)), 4);
  const std::string_view notice = "!011\r";
  EXPECT_EQ(watched.Send(served, notice), static_cast<long>(notice.size()));
  EXPECT_EQ(client.ReadAvailable(), "!01Xelvor7120\r!011\r");

  EXPECT_THAT(verbose,
              testing::ElementsAre(R"(port 10000 slot 3 request "$01M")",
                                   R"(port 10000 slot 3 reply "!01Xelvor7120" after 0.214 ms)",
                                   R"(port 10000 slot 3 notice "!011")"));
  ASSERT_EQ(traced.size(), 3u);
  EXPECT_EQ(traced[0], "2026-12-18T15:40:01.123456Z " + verbose[0]);
  EXPECT_EQ(traced[1], "2026-12-18T15:40:01.123670Z " + verbose[1]);
}

}  // namespace
}  // namespace vask::test
