// What the status page and its metrics make of what the views counted, on the fake clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bus/sim/sim_bus.h"
#include "tests/support/fake_clock.h"
#include "views/metric_sink.h"
#include "views/request_counters.h"
#include "views/status_metrics.h"
#include "views/status_page.h"

namespace vask::test {
namespace {

using views::ExchangeEvent;

// What a status page is made from, with nothing counted yet. Members are initialised in the order
// declared, so the clock and the bus must stay above the selection and the counting bus built on
// them.
struct StatusFixture {
  FakeClock clock;
  sim::SimBus bus;
  GatewayState state;
  SlotTable table;
  SlotSelection selection{bus};
  views::CountingBus exchanges{bus, clock, selection};
  views::RequestCounters requests;
  views::ConnectionWatch connections{clock};
  views::LogTail log;
  // Filled by position, so the order must follow the fields of StatusSources. Tests call it again
  // for each page, which reads the clock's UTC time anew.
  views::StatusSources Sources() {
    return {state,       table, selection, exchanges,      requests,
            connections, log,   clock,     clock.UtcNow(), {}};
  }
};

TEST(StatusJson, ListsTheAdmittedClientsAndTheIdleTimeRunsOnAfterTheClientLeft) {
  StatusFixture f;
  f.connections.Listening(kSerialService, 0x7F000001, 20003);
  EXPECT_TRUE(views::StatusJson(f.Sources())["listeners"][2]["idleMs"].is_null())
      << "no client yet";

  f.connections.Admitted(kSerialService, "192.168.0.7", true);
  // Stands in for the traffic that would set the tick; idle time is the clock's tick less this
  // one, here 1500 after the advance.
  f.state.lastActivityTick[kSerialService.stateIndex] = f.clock.TickMs();
  f.clock.Advance(1500);
  nlohmann::json status = views::StatusJson(f.Sources());
  EXPECT_EQ(status["listeners"][2], (nlohmann::json{{"port", 10003},
                                                    {"address", "127.0.0.1:20003"},
                                                    {"state", "listening"},
                                                    {"idleMs", 1500}}));
  ASSERT_EQ(status["clients"].size(), 1u);
  // "since" keeps the moment of admission, so it does not move with the 1500 ms advance.
  EXPECT_EQ(status["clients"][0], (nlohmann::json{{"port", 10003},
                                                  {"address", "192.168.0.7"},
                                                  {"since", "2026-12-18T15:40:01.123456Z"},
                                                  {"idleMs", 1500}}));

  f.connections.Closed(kSerialService, CloseReason::kPeerClosed);
  // Closing leaves the last activity tick alone, so the listener's idle time grows to 1500 + 2000
  // = 3500 ms.
  f.clock.Advance(2000);
  status = views::StatusJson(f.Sources());
  EXPECT_TRUE(status["clients"].empty());
  EXPECT_EQ(status["listeners"][2]["idleMs"], 3500);
}

// The metrics as the module would receive them: one line per series.
std::vector<std::string> Series(const views::StatusSources& sources) {
  std::vector<std::string> lines;
  // Captures nothing; the vector comes in through the page pointer instead, so the cast at the end
  // must match the type of what the sink is given below.
  const auto write = [](void* page, const VaskMetric* m) {
    std::string line = m->name;
    for (std::size_t i = 0; i < m->labelCount; ++i) {
      line += std::string(i == 0 ? "{" : ",") + m->labels[i].name + "=" + m->labels[i].value;
    }
    if (m->labelCount > 0) line += "}";
    if (m->type == kVaskHistogram) {
      double count = 0;
      // One bucket more than there are bounds: the last holds the values above every bound.
      for (std::size_t i = 0; i <= m->boundCount; ++i) count += m->bucketCounts[i];
      line += " count " + std::to_string(static_cast<int>(count));
    } else {
      line += " " + std::to_string(static_cast<long long>(m->value));
    }
    static_cast<std::vector<std::string>*>(page)->push_back(line);
  };
  views::WriteStatusMetrics(sources, views::MetricSink(&lines, write));
  return lines;
}

TEST(StatusMetrics, CountRequestsRepliesErrorCodesExchangesAndCloses) {
  StatusFixture f;
  // The notice must raise neither total, which leaves two requests and two replies. "?01108"
  // counts twice, as a reply and under its code 108.
  for (const auto& [kind, text] : std::vector<std::pair<ExchangeEvent::Kind, const char*>>{
           {ExchangeEvent::Kind::kNotice, "!011"},
           {ExchangeEvent::Kind::kRequest, "$01M"},
           {ExchangeEvent::Kind::kReply, "!01QX217"},
           {ExchangeEvent::Kind::kRequest, "$01Z9"},
           {ExchangeEvent::Kind::kReply, "?01108"},
       }) {
    f.requests.Note({kind, kBackplaneTcpPort, 0, text, {}, {}});
  }
  f.connections.Admitted(kBackplaneService, "192.168.0.7", false);
  f.connections.Closed(kBackplaneService, CloseReason::kIdle);
  f.connections.Refused(kIdleService, RefusalReason::kNotServed);
  f.state.comState[kSerialService.stateIndex] = COM_OCCUPIED;
  // Opened on the bus itself; only the exchange below has to pass through the counting layer.
  ASSERT_EQ(f.bus.Open_Com(3, 115200, 8, 0, 0), bus_result::kOk);
  std::array<char, 32> reply{};
  Exchange(f.exchanges, 3, "$01M", reply, 100);

  // Other series may be present. Those expected at 0 show that a reason or state is written even
  // when it has not occurred, and that the closed client is no longer counted.
  EXPECT_THAT(
      Series(f.Sources()),
      testing::IsSupersetOf(
          {"vask_requests_total{port=10000} 2", "vask_replies_total{port=10000} 2",
           "vask_error_replies_total{port=10000,code=108} 1",
           "vask_admissions_total{port=10000,com=occupied} 1",
           "vask_closes_total{port=10000,reason=idle} 1",
           "vask_closes_total{port=10000,reason=peer_closed} 0",
           "vask_refusals_total{port=10002,reason=not_served} 1", "vask_com3_exchanges_total 1",
           "vask_exchange_duration_seconds{com=COM3} count 1",
           "vask_com_state{com=COM3,state=Occupied} 1", "vask_com_state{com=COM3,state=Closed} 0",
           "vask_clients{port=10000} 0"}));
}

// A code is whatever number follows "?01", with three digits or four in the accepted cases. The
// refused ones include too few digits, another address, letters, a trailing blank and a reply that
// starts with "!".
TEST(ErrorReplyCode, IsTheCodeOfTheGatewaysOwnErrorRepliesOnly) {
  const std::map<std::string, int> errors = {{"?01100", 100}, {"?01113", 113}, {"?015016", 5016}};
  for (const auto& [reply, code] : errors) EXPECT_EQ(views::ErrorReplyCode(reply), code) << reply;
  for (const char* other : {"!01", "?00", "?0110", "?02113", "?01ABC", "?01113 ", "!01113"}) {
    EXPECT_FALSE(views::ErrorReplyCode(other)) << other;
  }
}

}  // namespace
}  // namespace vask::test
