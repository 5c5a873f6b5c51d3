// What the simulator adds to the contract: its built-in controller, delays measured against
// the caller's timeout, failures on demand, and real time spent only when asked for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "bus/sim/sim_bus.h"
#include "bus/sim/sim_default.h"
#include "tests/bus/send.h"

namespace vask::sim {
namespace {

using ::testing::ElementsAre;

using test::Exchange;
using test::Send;

// Selects the slot, which stays selected afterwards, and asks for the name. Any failure gives "-",
// so a module with a delay above the 50 ms timeout would look like an empty slot.
std::string NameIn(SimBus& bus, int slot) {
  bus.ChangeSlotToB5X(static_cast<std::uint8_t>(slot));
  const Exchange got = Send(bus, 1, "$00M", 50);
  return got.result == bus_result::kOk ? got.reply : "-";
}

TEST(SimBus, BuiltInControllerHasModulesAndACom3Device) {
  SimBus bus(DefaultSimConfig());
  ASSERT_EQ(bus.Open_Com(1, 115200, 8, 0, 0), bus_result::kOk);
  std::vector<std::string> names;
  for (int slot = 1; slot <= 7; ++slot) names.push_back(NameIn(bus, slot));
  // Slots 1, 3 and 5 hold modules; the dashes stand for slots that gave no successful answer.
  EXPECT_THAT(names, ElementsAre("!00QX217", "-", "!00QY305", "-", "!00QZ118", "-", "-"));
  bus.ChangeSlotToB5X(1);
  EXPECT_EQ(Send(bus, 1, "$00F", 100).reply, "!00A2.04");
  // A command the module does not know is still answered, with "?" and the address.
  EXPECT_EQ(Send(bus, 1, "$00Z", 100).reply, "?00");

  ASSERT_EQ(bus.Open_Com(3, 115200, 8, 0, 0), bus_result::kOk);
  EXPECT_EQ(Send(bus, 3, "$01M", 300).reply, "!01QX217");
  EXPECT_EQ(Send(bus, 3, "$01Q", 300).reply, "?01");
}

TEST(SimBus, AnswerLaterThanTheTimeoutIsNoReply) {
  struct Case {
    std::uint32_t delayMs;
    std::uint16_t timeoutMs;
    BusResult result;
  };
  // The limit is inclusive: a delay of 100 against a timeout of 100 still succeeds, 101 does not,
  // and no delay fits even a timeout of 0.
  for (const Case c : {Case{0, 0, 0}, Case{100, 100, 0}, Case{101, 100, 7}, Case{80, 50, 7}}) {
    SCOPED_TRACE(c.delayMs);
    SimConfig config;
    config.slots[2].emplace().name = "QX217";
    config.slots[2]->delayMs = c.delayMs;
    SimBus bus(config);
    bus.Open_Com(1, 115200, 8, 0, 0);
    bus.ChangeSlotToB5X(2);
    EXPECT_EQ(Send(bus, 1, "$00M", c.timeoutMs).result, c.result);
  }
}

TEST(SimBus, ResultOfACommandOverridesTheModulesResult) {
  SimConfig config;
  // A reference into the configuration, so it has to be filled in before the bus is built from it.
  SimModule& module = config.slots[1].emplace();
  module.name = "QX217";
  module.result = bus_result::kIncomplete;
  module.results = {{"$00M", bus_result::kOk}, {"$006", bus_result::kBadChecksum}};
  SimBus bus(config);
  bus.Open_Com(1, 115200, 8, 0, 0);
  bus.ChangeSlotToB5X(1);
  EXPECT_EQ(Send(bus, 1, "$00M", 100).reply, "!00QX217");
  EXPECT_EQ(Send(bus, 1, "$006", 100).result, bus_result::kBadChecksum);
  // "$00F" has no entry in results, so the module's own kIncomplete applies; the two commands
  // above have entries, which win over it.
  EXPECT_EQ(Send(bus, 1, "$00F", 100).result, bus_result::kIncomplete);
}

TEST(SimBus, OpenResultRefusesThePort) {
  SimConfig config;
  config.backplaneOpenResult = bus_result::kOpenFailed;
  // An arbitrary code: Open_Com must hand it through unchanged.
  config.com3.openResult = 3;
  SimBus bus(config);
  EXPECT_EQ(bus.Open_Com(1, 115200, 8, 0, 0), bus_result::kOpenFailed);
  EXPECT_EQ(bus.Open_Com(3, 115200, 8, 0, 0), 3);
  // A refused open leaves the port closed, so exchanges fail with kNotOpen rather than with the
  // code of the open.
  EXPECT_EQ(Send(bus, 1, "$00M", 100).result, bus_result::kNotOpen);
  EXPECT_EQ(Send(bus, 3, "$01M", 100).result, bus_result::kNotOpen);
}

// Bounds that only a broken simulator crosses: a lower one where time must pass, and a
// timeout far beyond the test's own limit where it must not.
TEST(SimBus, SilenceCostsRealTimeOnlyWhenTimingIsRealistic) {
  using Clock = std::chrono::steady_clock;
  // No module is configured, so the exchange meets silence and has to last its full 30 ms.
  SimConfig config;
  config.realisticTiming = true;
  SimBus realistic(config);
  realistic.Open_Com(1, 115200, 8, 0, 0);
  const auto start = Clock::now();
  EXPECT_EQ(Send(realistic, 1, "$00M", 30).result, bus_result::kNoReply);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));

  SimBus instant{SimConfig{}};
  instant.Open_Com(1, 115200, 8, 0, 0);
  // Waiting out this timeout would take over a minute; with the default configuration the result
  // must come without the wait.
  EXPECT_EQ(Send(instant, 1, "$00M", 65535).result, bus_result::kNoReply);
}

}  // namespace
}  // namespace vask::sim
