#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "commands/extended.h"
#include "tests/support/test_gateway.h"

namespace vask {
namespace {

// The example record $6!0 (replayed as $006) for slot 3, and its check digits AB.
constexpr const char* kExampleDownload = "~01HC304246210AB";

// Slot 3 holds a module that answers its replayed record and a few forwarded commands.
sim::SimConfig ModuleInSlot3() {
  sim::SimConfig config;
  sim::SimModule module = test::ModuleOf("QX217", "A2.04");
  module.replies = {{"$006", "!00"}, {"~00C", "!00C"}, {"~00HD3", "!00HD"}, {"#00N", ">N"}};
  config.slots[3] = module;
  return config;
}

// A port-10000 client with COM1 open, a zero-filled SlotIO.io and every slot in its start-up
// state, as after admission.
class ExtendedTest : public ::testing::Test {
 protected:
  ExtendedTest() {
    t.MakeSlotIoFile();
    t.OpenBackplane();
    t.table.configState.fill(kConfigStartup);
    t.table.moduleName[3].Set("QX217");
    t.table.firmwareVersion[3] = 0xA204;
  }

  // What the client receives for one request.
  std::string Ask(std::string_view request) {
    HandleExtendedCommand(t.gateway, t.state.com1Client, request);
    return client.ReadAvailable();
  }
  std::string StoredRecord(int slot, int channel) {
    std::string text;
    t.store.ReadStoredChannelRecord(slot, channel, text);
    return text;
  }
  std::uint16_t StoredCount(int slot) {
    std::uint16_t count = 0;
    t.store.ReadStoredChannelCount(slot, count);
    return count;
  }
  std::vector<std::string> Commands() const {
    std::vector<std::string> commands;
    for (const test::RecordedExchange& e : t.bus.Exchanges()) commands.push_back(e.command);
    return commands;
  }
  std::set<int> SlotsAskedForTheirName() const {
    std::set<int> slots;
    for (const test::RecordedExchange& e : t.bus.Exchanges()) {
      if (e.command == "$00M") slots.insert(e.slot);
    }
    return slots;
  }
  void OpenDownload(const char* count) {
    ASSERT_EQ(Ask("~01HS3"), "!01\r");
    ASSERT_EQ(Ask(std::string("~01HT3") + count), "!01\r");
  }

  test::TestGateway t{ModuleInSlot3()};
  test::ClientEnd client = t.Connect(t.state.com1Client, kBackplaneTcpPort);
};

using Case = test::ReplyCase;

TEST_F(ExtendedTest, RequestsAnsweredWithoutReachingAModule) {
  for (const Case& c : {
           Case{"$01E1", "!01\r"},
           {"$99E ", "!01\r"},
           {"~01AUTX", "?015009\r"},
           {"~01AU31", "?015009\r"},
           {"~01AUTQ1", "?015009\r"},
           {"~01AX3", "?015005\r"},
           {"~01A", "?015005\r"},
           {"~01AU", "?015002\r"},
           {"~01AUTO11", "?015002\r"},
           {"~01AU8", "?015006\r"},
           {"~01HZ8", "?015006\r"},
           {"~01HZ", "?015006\r"},
           {"~01HZ/", "?015006\r"},
           {"~01HZa", "?015006\r"},
           {"~01HZ3", "!0180\r"},
           {"~01HZ30", "?015007\r"},
           {"~01CX3", ""},
           {"~01CF9", "?015006\r"},
           {"~01CF3", "!010000\r"},
           {"~01CF312", "?015010\r"},
           {"~01HF3", "!01A204\r"},
           {"~01HF312", "?015010\r"},
           {"~01HR3", ""},
           {"~01HR3XYZ", ""},
           {"~01HG3", "?015008\r"},
           {"~01HG301", "?015008\r"},
           {"~01HG3ZZ", "?015018\r"},  // a channel number without a hex digit
           {"~01HS3x", "?015012\r"},
           {"~01HE3x", "?015012\r"},
           {"~01HT3", "!0100\r"},
           {"~01HT31", "?015013\r"},
           {"~01HT3123", "?015013\r"},
           {"~01HM3", "!01\r"},
           {"~01HM31", "?015011\r"},
           {"~01HN3", "!01QX217\r"},
           {"~01HN31", "?015009\r"},
           {"~01HC9", "?015006\r"},
           {"~01HC3", "?015014\r"},
           {kExampleDownload, "?015014\r"},
       }) {
    EXPECT_EQ(Ask(c.request), c.reply) << c.request;
  }
  EXPECT_TRUE(t.bus.Exchanges().empty());
}

TEST_F(ExtendedTest, OtherRequestsGoToTheControllerCommands) {
  t.bus.ChangeSlotToB5X(3);
  for (const Case& c : {Case{"~01C", "!00C\r"},
                        {"~01HD3", "!00HD\r"},
                        {"#01N", ">N\r"},
                        {"$01M", "!01Xelvor7120\r"}}) {
    EXPECT_EQ(Ask(c.request), c.reply) << c.request;
  }
  EXPECT_EQ(Commands(), (std::vector<std::string>{"~00C", "~00HD3", "#00N"}));
}

TEST_F(ExtendedTest, AutoConfigQueryCopiesTheStoredSetting) {
  EXPECT_EQ(Ask("~01AUTG"), "!010\r");  // no setting stored yet reads as off
  ASSERT_TRUE(SetAutoConfig(t.settings, true));
  EXPECT_EQ(Ask("~01AUTG"), "!011\r");
  EXPECT_EQ(t.table.autoConfigEnabled.load(), 1);
  ASSERT_TRUE(t.settings.WriteDword(kAutoConfigKey, kAutoConfigValue, 2));
  EXPECT_EQ(Ask("~01AUTG"), "!010\r");
  EXPECT_EQ(t.table.autoConfigEnabled.load(), 0);
}

TEST_F(ExtendedTest, SwitchingAutoConfigStoresItAndVisitsEverySlot) {
  const std::set<int> allSlots = {0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(Ask("~01AUTO1"), "!01\r");
  EXPECT_TRUE(GetAutoConfig(t.settings));
  EXPECT_EQ(t.table.autoConfigEnabled.load(), 1);
  EXPECT_EQ(SlotsAskedForTheirName(), allSlots);  // each slot's replay rereads it first

  t.bus.ClearExchanges();
  EXPECT_EQ(Ask("~01AUTOX"), "!01\r");  // anything but "1" switches off
  EXPECT_FALSE(GetAutoConfig(t.settings));
  EXPECT_EQ(t.table.autoConfigEnabled.load(), 0);
  EXPECT_EQ(SlotsAskedForTheirName(), allSlots);
}

// Every slot is in its start-up state until then: the run releases it, so the stored records
// go out and the slot list shows the module.
TEST_F(ExtendedTest, SwitchingAutoConfigOnSendsTheStoredRecordsOfEverySlot) {
  ASSERT_EQ(t.store.WriteStoredChannelCount(3, 1), 0);
  ASSERT_EQ(t.store.WriteStoredChannelRecord(3, 1, "$6!0"), 0);
  EXPECT_EQ(Ask("~01AUTO1"), "!01\r");
  const std::vector<std::string> commands = Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "$006"), commands.end());
  for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(t.table.configState[slot], kConfigDone) << slot;
  EXPECT_EQ(t.table.channelStatus[3][1], kChannelOk);
  EXPECT_EQ(Ask("$01T"), "!01FFFFFF17\r");  // slot 3's module, no longer hidden

  ASSERT_EQ(Ask("~01AUTO0"), "!01\r");  // switching off leaves the states as they are
  EXPECT_EQ(t.table.configState[3], kConfigDone);
}

// After a run the client's next forwarded command reaches the slot it selected, not the one
// the AutoConfig poll visits next.
TEST_F(ExtendedTest, ForwardedCommandAfterARunReachesTheSelectedSlot) {
  sim::SimModule first = test::ModuleOf("QX217");
  first.replies = {{"#001", "!00SLOT0"}};
  sim::SimModule third = test::ModuleOf("QX217");
  third.replies = {{"$006", "!00"}, {"#001", "!00SLOT3"}};
  t.sim.SetSlot(0, first);
  t.sim.SetSlot(3, third);
  ASSERT_EQ(Ask("$01Z3"), "!01\r");
  EXPECT_EQ(Ask("#011"), "!00SLOT3\r");
  EXPECT_EQ(Ask("~01AU3"), ">300\r");
  EXPECT_EQ(Ask("#011"), "!00SLOT3\r");
  OpenDownload("01");
  ASSERT_EQ(Ask(kExampleDownload), "!01\r");
  ASSERT_EQ(Ask("~01HE3"), "!01\r");
  EXPECT_EQ(Ask("#011"), "!00SLOT3\r");
  ASSERT_EQ(Ask("~01AUTO1"), "!01\r");
  EXPECT_EQ(Ask("#011"), "!00SLOT3\r");
}

TEST_F(ExtendedTest, SettingThatCannotBeStoredChangesNothing) {
  if (!test::RefuseSettingsWrites(t.settings.Path())) {
    GTEST_SKIP() << "the settings are the registry here, which refuses no write of the test's";
  }
  t.table.autoConfigEnabled = 1;
  EXPECT_EQ(Ask("~01AUTO0"), "?015016\r");
  EXPECT_EQ(t.table.autoConfigEnabled.load(), 1);
  t.table.autoConfigEnabled = 0;
  EXPECT_EQ(Ask("~01AUTO1"), "?015016\r");
  EXPECT_EQ(t.table.autoConfigEnabled.load(), 0);
  EXPECT_TRUE(t.bus.Exchanges().empty());  // no replay, no refresh
}

TEST_F(ExtendedTest, ConfigStateIsReportedWhileAutoConfigIsOn) {
  t.table.autoConfigEnabled = 1;
  t.table.configState[3] = kConfigFailed;
  EXPECT_EQ(Ask("~01HZ3"), "!0103\r");
  EXPECT_EQ(Ask("~01HZ0"), "!0106\r");
}

TEST_F(ExtendedTest, ReplayCommandAnswersOnlyTheSlotReport) {
  EXPECT_EQ(Ask("~01AU3"), ">300\r");  // still in its start-up state
  EXPECT_EQ(Commands(), (std::vector<std::string>{"$00M", "$00F"}));
}

TEST_F(ExtendedTest, DownloadStoresEachRecordUnderTheNextChannel) {
  OpenDownload("02");
  EXPECT_EQ(t.table.channelCount[3], 2);
  EXPECT_EQ(StoredCount(3), 2);
  EXPECT_EQ(Ask(kExampleDownload), "!01\r");
  EXPECT_EQ(Ask("~01HC3032421075"), "!02\r");  // $!0: no middle characters
  EXPECT_EQ(Ask(kExampleDownload), "?015015\r");
  EXPECT_EQ(StoredRecord(3, 1), "$6!0");
  EXPECT_EQ(StoredRecord(3, 2), "$!0");
  EXPECT_EQ(StoredRecord(3, 3), "");
  EXPECT_EQ(t.table.channelCursor, 3);

  EXPECT_EQ(Ask("~01HG301"), "!0104$6!0ABS0\r");
  EXPECT_EQ(Ask("~01HG302"), "!0203$!075S0\r");
  EXPECT_EQ(Ask("~01HT3"), "!0102\r");
  EXPECT_TRUE(t.bus.Exchanges().empty());
}

struct CheckCase {
  const char* request;
  const char* record;
  std::uint8_t status;
};

// A record that fails a check is stored and answered all the same; only its status shows it.
// A record that passes leaves the status it found (2 here).
TEST_F(ExtendedTest, RecordChecksShowOnlyInTheStatus) {
  for (const CheckCase& c : {CheckCase{kExampleDownload, "$6!0", 2},
                             {"~01HC304246210ab", "$6!0", 2},
                             {"~01HC3042463E0C8", "$6>0", 2},
                             {"~01HC304246210AC", "$6!0", 5},
                             {"~01HC305246210AB", "$6!0", 6},
                             {"~01HC30424678002", "$6x0", 4},
                             {"~01HC30424678003", "$6x0", 5},
                             {"~01HC30524678002", "$6x0", 6}}) {
    OpenDownload("01");
    t.table.channelStatus[3][1] = 2;
    EXPECT_EQ(Ask(c.request), "!01\r") << c.request;
    EXPECT_EQ(StoredRecord(3, 1), c.record) << c.request;
    EXPECT_EQ(t.table.channelStatus[3][1], c.status) << c.request;
    EXPECT_EQ(t.table.channelCursor, 2) << c.request;
  }
}

TEST_F(ExtendedTest, DownloadRefusalsComeInTheirOrder) {
  EXPECT_EQ(Ask("~01HC30424621"), "?015014\r");  // short, but not downloading comes first
  OpenDownload("00");
  EXPECT_EQ(Ask("~01HC30424621"), "?015015\r");  // short, but past the count comes first
  ASSERT_EQ(Ask("~01HT301"), "!01\r");
  EXPECT_EQ(Ask("~01HC30424621"), "?015018\r");
  EXPECT_EQ(Ask("~01HC3042462100"), "!01\r");  // 15 characters is long enough
}

TEST_F(ExtendedTest, EndOfDownloadSendsTheRecordsToTheModule) {
  OpenDownload("01");
  ASSERT_EQ(Ask(kExampleDownload), "!01\r");
  t.bus.ClearExchanges();
  EXPECT_EQ(Ask("~01HE3"), "!01\r");
  EXPECT_EQ(t.table.downloadMode[3], 0);
  EXPECT_EQ(t.table.channelCursor, 1);

  const auto exchanges = t.bus.Exchanges();
  ASSERT_FALSE(exchanges.empty());
  EXPECT_EQ(exchanges.back().command, "$006");
  EXPECT_EQ(exchanges.back().slot, 3);
  EXPECT_EQ(t.table.configState[3], kConfigDone);
  EXPECT_EQ(Ask("~01AU3"), ">3010\r");  // the slot now takes part in replays
}

TEST_F(ExtendedTest, RecordQueryLoadsTheStoredStatus) {
  ASSERT_EQ(t.store.WriteStoredChannelRecord(3, 1, "$6!0"), 0);
  for (const auto& [stored, reply] : {std::pair<std::uint16_t, const char*>{5, "!0104$6!0ABS5\r"},
                                      {0x1A5, "!0104$6!0ABSA5\r"},
                                      {0, "!0104$6!0ABS0\r"}}) {
    ASSERT_EQ(t.store.WriteStoredChannelStatus(3, 1, stored), 0);
    EXPECT_EQ(Ask("~01HG301"), reply) << stored;
    EXPECT_EQ(t.table.channelStatus[3][1], stored & 0xFF) << stored;
  }
  ASSERT_EQ(t.store.WriteStoredChannelRecord(3, 2, "$6"), 0);
  EXPECT_EQ(Ask("~01HG302"), "?015008\r");  // shorter than 3 characters
}

TEST_F(ExtendedTest, StoredNamesAndFirmwareWordsReadBackAsWritten) {
  const std::string name31(31, 'N');
  for (const Case& c : {Case{"~01HO3QX-NAME", "!01QX-NAME\r"},
                        {"~01HO3", "!01\r"},
                        {"~01HO3 a b ", "!01 a b \r"}}) {
    EXPECT_EQ(Ask(c.request), "!01\r") << c.request;
    EXPECT_EQ(Ask("~01HM3"), c.reply) << c.request;
  }
  EXPECT_EQ(Ask("~01HO3" + name31), "!01\r");
  EXPECT_EQ(Ask("~01HM3"), "!01" + name31 + "\r");

  for (const Case& c : {Case{"~01CF31234", "!011234\r"},
                        {"~01HF3abcd", "!01ABCD\r"},
                        {"~01CF3 7fZ", "!01007F\r"}}) {  // as far as hex digits reach
    EXPECT_EQ(Ask(c.request), "!01\r") << c.request;
    EXPECT_EQ(Ask("~01CF3"), c.reply) << c.request;
  }
  EXPECT_EQ(Ask("~01HF3"), "!01A204\r");  // the live version is another number
}

// Everything a refused request could have touched.
struct Snapshot {
  bool fileExists;
  std::string file;
  std::int32_t cursor;
  std::array<std::uint8_t, slotCount> downloadMode;
  std::array<std::uint16_t, slotCount> channelCount;
  std::array<std::array<std::uint8_t, 256>, slotCount> channelStatus;
  bool operator==(const Snapshot&) const = default;
};

class RefusedRequestTest : public ExtendedTest {
 protected:
  Snapshot Take() const {
    const auto& path = t.store.Path();
    return {std::filesystem::exists(path), test::FileBytes(path), t.table.channelCursor,
            t.table.downloadMode,          t.table.channelCount,  t.table.channelStatus};
  }
  void ExpectRefusedUnchanged(const Case& c) {
    const Snapshot before = Take();
    EXPECT_EQ(Ask(c.request), c.reply) << c.request;
    EXPECT_TRUE(Take() == before) << c.request;
  }
  // A download of slot 3 at channel 1, whose status a check would change.
  void OpenDownloadAtChannel1() {
    OpenDownload("02");
    t.table.channelStatus[3][1] = 2;
  }
};

// A record of 32 characters: "$", 29 times "A", "!" and "0", with its true length and sum.
const std::string kRecord32Download =
    "~01HC320"
    "24" +
    std::string(29, 'A') + "210D2";

TEST_F(RefusedRequestTest, ValuesThatDoNotFitAreRefused) {
  OpenDownloadAtChannel1();
  ExpectRefusedUnchanged({("~01HO3" + std::string(32, 'N')).c_str(), "?015017\r"});
  ExpectRefusedUnchanged({"~01HT363", "?015017\r"});  // 99 channels do not fit a slot's block
  ExpectRefusedUnchanged({kRecord32Download.c_str(), "?015017\r"});
  ExpectRefusedUnchanged({"~01HC30424621", "?015018\r"});

  EXPECT_EQ(Ask("~01HT362"), "!01\r");  // 98 do
  EXPECT_EQ(t.table.channelCount[3], 98);
}

// A typo in a hexadecimal argument must not store 0 in place of the value it was meant to be.
TEST_F(RefusedRequestTest, HexArgumentsWithoutAHexDigitAreRefused) {
  OpenDownloadAtChannel1();
  ASSERT_EQ(Ask("~01CF31234"), "!01\r");
  for (const char* request :
       {"~01CF3ZZZZ", "~01HF3ZZZZ", "~01CF3    ", "~01HT3ZZ", "~01HT3 Z", "~01HG3ZZ",
        "~01HC3ZZ246210AB", "~01HC304ZZ6210AB", "~01HC3042462ZZ0AB", "~01HC304246210ZZ"}) {
    ExpectRefusedUnchanged({request, "?015018\r"});
  }
  EXPECT_EQ(Ask("~01CF3"), "!011234\r");
  EXPECT_EQ(Ask("~01HT3"), "!0102\r");
}

TEST_F(RefusedRequestTest, DownloadPastTheLastChannelOfTheBlockIsRefused) {
  OpenDownload("01");
  t.table.channelCount[3] = 120;  // a count that no request could have set
  t.table.channelCursor = 98;
  EXPECT_EQ(Ask(kExampleDownload), "!62\r");
  EXPECT_EQ(StoredRecord(3, 98), "$6!0");
  ExpectRefusedUnchanged({kExampleDownload, "?015017\r"});
}

TEST_F(RefusedRequestTest, RequestsOnAMissingFileAreRefused) {
  OpenDownloadAtChannel1();
  std::filesystem::remove(t.store.Path());
  for (const char* request : {"~01HO3ABC", "~01CF31234", "~01HF31234", "~01HT301",
                              "~01HC304246210AC", "~01CF3", "~01HM3", "~01HT3", "~01HG301"}) {
    ExpectRefusedUnchanged({request, "?015016\r"});
  }
  EXPECT_FALSE(std::filesystem::exists(t.store.Path()));
}

}  // namespace
}  // namespace vask
