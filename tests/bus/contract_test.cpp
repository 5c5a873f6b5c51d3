// The serial contract, run against the simulator and against the tty backend over
// pseudo-terminals with the same cases.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <string>
#include <tuple>

#include "tests/bus/bus_harness.h"
#include "tests/bus/send.h"

namespace vask::test {
namespace {

using ::testing::ElementsAre;

// Where a device has to answer in time, on a loaded machine too.
constexpr std::uint16_t kAnswerMs = 2000;
// Where silence is the expected outcome, so the whole timeout is spent.
constexpr std::uint16_t kSilenceMs = 20;
// Bytes without a CR must arrive before the timeout ends for the outcome to be 15.
constexpr std::uint16_t kPartialMs = 500;

// A device that knows one command. Tests add further scripts, a speed or the checksum setting to
// the returned spec before they plug it.
DeviceSpec Answering(std::string command, std::string answer, Act act = Act::kAnswer) {
  DeviceSpec spec;
  spec.scripts[std::move(command)] = Script{act, std::move(answer)};
  return spec;
}

// One row of the table: how the device behaves, how the caller asks, and what the caller must get.
// A row that expects a failure also expects an empty reply.
struct ContractCase {
  const char* name;
  ComPort port;
  Act act;
  bool checksumDevice;
  std::uint16_t option;
  std::uint16_t timeoutMs;
  std::size_t replySize;
  BusResult result;
  const char* reply;
};

constexpr std::uint16_t kOther = 2;  // an option without a meaning of its own
// Results are written as plain numbers, which pins the values behind the named constants: 0 for
// success, 7 for no reply, 8 for a wrong checksum, 15 for bytes without a CR. In ReplyCutToBuffer
// the buffer of 6 holds five characters and the terminating NUL, so "!00QX217" comes back as
// "!00QX" and the exchange still succeeds.
constexpr std::array kCases{
    ContractCase{"PlainAnswer", 1, Act::kAnswer, false, 0, kAnswerMs, 128, 0, "!00QX217"},
    ContractCase{"AnswerInPieces", 1, Act::kPieces, false, 0, kAnswerMs, 128, 0, "!00QX217"},
    ContractCase{"SlowAnswerInTime", 1, Act::kSlow, false, 0, kAnswerMs, 128, 0, "!00QX217"},
    ContractCase{"NoAnswer", 1, Act::kSilent, false, 0, kSilenceMs, 128, 7, ""},
    ContractCase{"LateAnswer", 1, Act::kLate, false, 0, kSilenceMs, 128, 7, ""},
    ContractCase{"BytesWithoutCr", 1, Act::kNoCr, false, 0, kPartialMs, 128, 15, ""},
    ContractCase{"ChecksumAnswer", 1, Act::kAnswer, true, 1, kAnswerMs, 128, 0, "!00QX217"},
    ContractCase{"WrongChecksum", 1, Act::kBadChecksum, true, 1, kAnswerMs, 128, 8, ""},
    ContractCase{"OtherOptionIsPlain", 1, Act::kAnswer, false, kOther, kAnswerMs, 128, 0,
                 "!00QX217"},
    ContractCase{"ReplyCutToBuffer", 1, Act::kAnswer, false, 0, kAnswerMs, 6, 0, "!00QX"},
    ContractCase{"Com3Answer", 3, Act::kAnswer, false, 0, kAnswerMs, 128, 0, "!00QX217"},
    ContractCase{"Com3NoAnswer", 3, Act::kSilent, false, 0, kSilenceMs, 128, 7, ""},
};

std::string BackendName(Backend backend) {
  return backend == Backend::kSim ? "Sim" : "Tty";
}
void PrintTo(const ContractCase& c, std::ostream* os) {
  *os << c.name;
}
}  // namespace
// Declared outside the unnamed namespace because GoogleTest finds PrintTo by argument-dependent
// lookup, which searches the namespace of Backend, vask::test, and not an unnamed one inside it.
// ContractCase lives in the unnamed namespace, so its own PrintTo belongs there.
void PrintTo(Backend backend, std::ostream* os) {
  *os << BackendName(backend);
}
namespace {

// Runs every row on both backends: 12 rows and 2 backends give 24 tests.
class ContractTable : public ::testing::TestWithParam<std::tuple<Backend, ContractCase>> {};

TEST_P(ContractTable, ExchangeEndsAsTheDeviceBehaves) {
  const auto& [backend, c] = GetParam();
  auto harness = MakeHarness(backend);
  const int slot = c.port == 1 ? 1 : kCom3;
  DeviceSpec device = Answering("$00M", "!00QX217", c.act);
  device.checksum = c.checksumDevice;
  harness->Plug(slot, device);
  SerialBus& bus = harness->Bus();
  ASSERT_EQ(bus.Open_Com(c.port, 115200, 8, 0, 0), bus_result::kOk);
  // Needed by the port 1 rows, whose device sits in slot 1; the COM3 rows run through it as well.
  bus.ChangeSlotToB5X(1);

  const Exchange got = Send(bus, c.port, "$00M", c.timeoutMs, c.option, c.replySize);
  EXPECT_EQ(got.result, c.result);
  EXPECT_EQ(got.reply, c.reply);
  // Checked for failing rows too: the command must have reached the device, so a missing answer is
  // not just a command that was never sent.
  EXPECT_THAT(harness->Received(slot, 1), ElementsAre("$00M"));
}

INSTANTIATE_TEST_SUITE_P(Backends, ContractTable,
                         ::testing::Combine(::testing::Values(Backend::kSim, Backend::kTty),
                                            ::testing::ValuesIn(kCases)),
                         [](const auto& test) {
                           // Gives names such as Sim_PlainAnswer. GoogleTest needs them unique and
                           // made of letters, digits and underscores, so a new row's name must
                           // keep to that.
                           return BackendName(std::get<0>(test.param)) + "_" +
                                  std::get<1>(test.param).name;
                         });

// GoogleTest constructs the fixture anew for each test, so no test sees the devices or the open
// ports of another.
class Contract : public ::testing::TestWithParam<Backend> {
 protected:
  std::unique_ptr<BusHarness> harness_ = MakeHarness(GetParam());
};

TEST_P(Contract, ClosedPortRefusesExchangesAndClosingTwiceIsHarmless) {
  harness_->Plug(1, Answering("$00M", "!00QX217"));
  harness_->Plug(kCom3, Answering("$01M", "!01QX217"));
  SerialBus& bus = harness_->Bus();
  // Selected while the port is still closed, and never again in this test: the choice has to
  // survive the open, the close and the second open.
  bus.ChangeSlotToB5X(1);
  EXPECT_NE(Send(bus, 1, "$00M", kAnswerMs).result, bus_result::kOk);
  EXPECT_NE(Send(bus, 3, "$01M", kAnswerMs).result, bus_result::kOk);
  // This port was never opened, so closing it must do nothing.
  bus.Close_Com(3);

  ASSERT_EQ(bus.Open_Com(1, 115200, 8, 0, 0), bus_result::kOk);
  EXPECT_EQ(Send(bus, 1, "$00M", kAnswerMs).reply, "!00QX217");
  EXPECT_EQ(bus.Change_Config(1, 115200, 8, 0, 0), bus_result::kOk);
  bus.Close_Com(1);
  bus.Close_Com(1);
  EXPECT_NE(Send(bus, 1, "$00M", kAnswerMs).result, bus_result::kOk);
  // The settings the port took before it closed are refused like any others.
  EXPECT_EQ(bus.Change_Config(1, 115200, 8, 0, 0), bus_result::kNotOpen);

  ASSERT_EQ(bus.Open_Com(1, 115200, 8, 0, 0), bus_result::kOk);
  EXPECT_EQ(Send(bus, 1, "$00M", kAnswerMs).reply, "!00QX217");
  // Four commands were sent to this slot, but only the two sent while the port was open may
  // arrive.
  EXPECT_THAT(harness_->Received(1, 2), ElementsAre("$00M", "$00M"));
  // A count of 0 asks for no waiting, since nothing is expected to come.
  EXPECT_THAT(harness_->Received(kCom3, 0), ElementsAre());
}

TEST_P(Contract, SlotSelectionPersistsUntilChanged) {
  harness_->Plug(1, Answering("$00M", "!00QX217"));
  // The same command with a different answer, so the reply shows which slot was really addressed.
  harness_->Plug(3, Answering("$00M", "!00QY305"));
  SerialBus& bus = harness_->Bus();
  ASSERT_EQ(bus.Open_Com(1, 115200, 8, 0, 0), bus_result::kOk);

  bus.ChangeSlotToB5X(3);
  EXPECT_EQ(Send(bus, 1, "$00M", kAnswerMs).reply, "!00QY305");
  EXPECT_EQ(Send(bus, 1, "$00M", kAnswerMs).reply, "!00QY305");
  bus.ChangeSlotToB5X(1);
  EXPECT_EQ(Send(bus, 1, "$00M", kAnswerMs).reply, "!00QX217");
  bus.ChangeSlotToB5X(4);  // empty
  // Only failure is required here, not a particular code. The short timeout is enough because no
  // device is there to answer.
  EXPECT_NE(Send(bus, 1, "$00M", kSilenceMs).result, bus_result::kOk);

  EXPECT_THAT(harness_->Received(3, 2), ElementsAre("$00M", "$00M"));
  EXPECT_THAT(harness_->Received(1, 1), ElementsAre("$00M"));
}

TEST_P(Contract, LateAnswerNeverReachesTheNextExchange) {
  DeviceSpec device = Answering("$00M", "!00LATE", Act::kLate);
  device.scripts["$00F"] = Script{Act::kAnswer, "!00A2.04"};
  harness_->Plug(1, device);
  SerialBus& bus = harness_->Bus();
  ASSERT_EQ(bus.Open_Com(1, 115200, 8, 0, 0), bus_result::kOk);
  bus.ChangeSlotToB5X(1);

  EXPECT_EQ(Send(bus, 1, "$00M", kSilenceMs).result, bus_result::kNoReply);
  // The old answer is written only after its exchange has timed out, so on a tty its bytes can be
  // waiting when the next command goes out. That exchange must return "!00A2.04" and not
  // "!00LATE".
  harness_->ReleaseLate(1);
  const Exchange next = Send(bus, 1, "$00F", kAnswerMs);
  EXPECT_EQ(next.result, bus_result::kOk);
  EXPECT_EQ(next.reply, "!00A2.04");
}

// The program's end must not wait out an exchange: a cancel ends the running one and every later
// one at once. (Without the cancel this exchange would take a minute.)
TEST_P(Contract, CancelEndsARunningExchangeAndEveryLaterOne) {
  harness_->Plug(kCom3, Answering("$01M", "!01QX217", Act::kSilent));
  SerialBus& bus = harness_->Bus();
  ASSERT_EQ(bus.Open_Com(3, 115200, 8, 0, 0), bus_result::kOk);
  auto running = std::async(std::launch::async, [&] { return Send(bus, 3, "$01M", 60000); });
  harness_->Received(kCom3, 1);  // a device waits until the command has arrived
  // The simulator's Received does not wait, so there the cancel may come before the exchange has
  // begun. The test holds all the same, because a cancel also ends later exchanges.
  bus.CancelExchanges();
  // Ten seconds leave room for a loaded machine and are still far below the 60 of the exchange. If
  // this fails, the future's destructor still waits for the exchange to finish.
  ASSERT_EQ(running.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(running.get().result, bus_result::kNoReply);
  // No second cancel is made: the first one must stay in force.
  auto later = std::async(std::launch::async, [&] { return Send(bus, 3, "$01M", 60000); });
  ASSERT_EQ(later.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(later.get().result, bus_result::kNoReply);
}

// Answers are relayed as reply lines: a line end inside one must not split the client's reply.
TEST_P(Contract, AnswerEndsBeforeALineEndInsideIt) {
  harness_->Plug(1, Answering("$00M", "!00AB\nCD"));
  SerialBus& bus = harness_->Bus();
  ASSERT_EQ(bus.Open_Com(1, 115200, 8, 0, 0), bus_result::kOk);
  bus.ChangeSlotToB5X(1);
  const Exchange got = Send(bus, 1, "$00M", kAnswerMs);
  EXPECT_EQ(got.result, bus_result::kOk);
  // The line feed and the "CD" after it are dropped, and the exchange still counts as successful.
  EXPECT_EQ(got.reply, "!00AB");
}

TEST_P(Contract, VanishedDeviceFailsItsExchangeAndWorksOnceBack) {
  harness_->Plug(1, Answering("$00M", "!00QX217"));
  SerialBus& bus = harness_->Bus();
  ASSERT_EQ(bus.Open_Com(1, 115200, 8, 0, 0), bus_result::kOk);
  bus.ChangeSlotToB5X(1);
  EXPECT_EQ(Send(bus, 1, "$00M", kAnswerMs).result, bus_result::kOk);

  harness_->Pull(1);
  // The backends report this differently: an emptied simulator slot is merely silent, while a tty
  // knows that its device is gone.
  EXPECT_EQ(Send(bus, 1, "$00M", kSilenceMs).result, harness_->GoneResult());
  harness_->Return(1);
  // Sent without opening the port or selecting the slot again; the bus must recover by itself.
  const Exchange back = Send(bus, 1, "$00M", kAnswerMs);
  EXPECT_EQ(back.result, bus_result::kOk);
  EXPECT_EQ(back.reply, "!00QX217");
}

TEST_P(Contract, Com3DeviceAnswersOnlyAtItsSpeed) {
  DeviceSpec device = Answering("$01M", "!01QX217");
  device.baud = 9600;
  harness_->Plug(kCom3, device);
  SerialBus& bus = harness_->Bus();
  ASSERT_EQ(bus.Open_Com(3, 115200, 8, 0, 0), bus_result::kOk);
  // The port runs at 115200 and the device at 9600, so the command gets no answer.
  EXPECT_EQ(Send(bus, 3, "$01M", kSilenceMs).result, bus_result::kNoReply);

  EXPECT_EQ(bus.Change_Config(3, 9600, 8, 0, 0), bus_result::kOk);
  EXPECT_EQ(Send(bus, 3, "$01M", kAnswerMs).reply, "!01QX217");
  // Taking a speed succeeds whether or not the device shares it; the mismatch shows only in the
  // next exchange, as silence. Moving away from 9600 again proves that each change takes effect on
  // the open port.
  EXPECT_EQ(bus.Change_Config(3, 19200, 8, 0, 0), bus_result::kOk);
  EXPECT_EQ(Send(bus, 3, "$01M", kSilenceMs).result, bus_result::kNoReply);
}

INSTANTIATE_TEST_SUITE_P(Backends, Contract, ::testing::Values(Backend::kSim, Backend::kTty),
                         [](const auto& test) { return BackendName(test.param); });

}  // namespace
}  // namespace vask::test
