/*
 * Runs ConfigureSlotChannels on one slot and checks the commands it sends, the statuses it records
 * and the report it returns. A run refreshes the module's name and firmware, then, unless the
 * slot's state forbids it, replays the stored channel records as commands. Each test seeds up to
 * three places: the store with a count and records, the simulated module with replies or results,
 * and the table with the slot's state. Outcomes are read back from the table, the store file and
 * the bus's list of exchanges, which grows until it is cleared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "slots/channel_config.h"
#include "tests/support/test_gateway.h"

namespace vask {
namespace {

// Differs from 5 and 6, the slots chosen for the client in these tests, so a command sent to the
// wrong selection shows.
constexpr int kSlot = 3;

class ChannelConfigTest : public ::testing::Test {
 protected:
  // The bus must be open for exchanges and the store file must exist for the records. Only this
  // slot is taken out of the start-up state.
  ChannelConfigTest() {
    t.OpenBackplane();
    t.MakeSlotIoFile();
    module.replies["$006"] = "!00";
    t.table.configState.fill(kConfigStartup);
    t.table.configState[kSlot] = kConfigDone;  // past the start-up state, so the run replays
  }

  void Plug() { t.sim.SetSlot(kSlot, module); }
  // Count and records are given separately so that they can disagree, as with a count of 2 and one
  // record. Channels count from 1, so records[0] goes to channel 1.
  void StoreChannels(std::uint16_t count, const std::vector<std::string>& records) {
    t.store.WriteStoredChannelCount(kSlot, static_cast<std::uint16_t>(count));
    for (std::size_t n = 0; n < records.size(); ++n)
      t.store.WriteStoredChannelRecord(kSlot, static_cast<int>(n + 1), records[n]);
  }
  std::uint16_t StoredStatus(int channel) {
    // No expected status has this value, so a read that delivers nothing fails the comparison.
    std::uint16_t status = 0xBEEF;
    t.store.ReadStoredChannelStatus(kSlot, channel, status);
    return status;
  }
  // The commands that reached a slot, other than the name and firmware queries.
  std::vector<std::string> ChannelCommands() const {
    std::vector<std::string> commands;
    for (const auto& e : t.bus.Exchanges())
      if (e.command != "$00M" && e.command != "$00F") commands.push_back(e.command);
    return commands;
  }
  // The table's copy of the status; StoredStatus reads the one in the file. Both must agree after
  // a run.
  std::uint8_t Status(int channel) const { return t.table.channelStatus[kSlot][channel]; }

  test::TestGateway t;
  sim::SimModule module = test::ModuleOf("QX217", "A2.04");
};

// The stored count of 2 is ignored: the table keeps its 4, and the report ">300" still says slot 3
// with 00 channels.
TEST_F(ChannelConfigTest, SlotInStartupStateIsOnlyRefreshedAndReportedEmpty) {
  t.table.configState[kSlot] = kConfigStartup;
  t.table.channelCount[kSlot] = 4;
  StoreChannels(2, {"$6!0", "$6!0"});
  Plug();
  // Comparing the whole file shows that this path writes nothing at all, not just no statuses.
  const std::string before = test::FileBytes(t.store.Path());

  EXPECT_EQ(ConfigureSlotChannels(t.slots, kSlot, ReportChoice::kGive), ">300");

  std::vector<std::string> sent;
  for (const auto& e : t.bus.Exchanges()) sent.push_back(std::to_string(e.slot) + e.command);
  EXPECT_EQ(sent, (std::vector<std::string>{"3$00M", "3$00F"}));
  EXPECT_EQ(t.table.moduleName[kSlot].Get(), "QX217");
  // The version text A2.04 without its dot, read as hexadecimal digits.
  EXPECT_EQ(t.table.firmwareVersion[kSlot], 0xA204);
  EXPECT_EQ(t.table.configState[kSlot], kConfigStartup);
  EXPECT_EQ(t.table.channelCount[kSlot], 4);
  EXPECT_EQ(test::FileBytes(t.store.Path()), before);
}

// The report flag alone decides between nothing and ">300"; the skipped state is the same before
// and after both calls.
TEST_F(ChannelConfigTest, SkippedSlotGivesNoReportWithoutTheFlag) {
  t.table.configState[kSlot] = kConfigSkipped;
  Plug();
  EXPECT_EQ(ConfigureSlotChannels(t.slots, kSlot, ReportChoice::kNone), std::nullopt);
  EXPECT_EQ(ConfigureSlotChannels(t.slots, kSlot, ReportChoice::kGive), ">300");
  EXPECT_EQ(t.table.configState[kSlot], kConfigSkipped);
}

TEST_F(ChannelConfigTest, CountTwoWithOneRecordReplaysItAndMarksTheMissingOne) {
  StoreChannels(2, {"$6!0"});
  Plug();
  t.selection.ChooseClientSlot(5);  // the refresh selects slot 5; the replay must select 3 again

  // Reads as slot 3, count 02, then one digit per channel: 0 for the answered one, 5 for the one
  // without a record.
  EXPECT_EQ(ConfigureSlotChannels(t.slots, kSlot, ReportChoice::kGive), ">30205");

  const auto exchanges = t.bus.Exchanges();
  // Two refresh queries and one replayed command. The missing record costs no exchange, though it
  // is marked as if no reply had come.
  ASSERT_EQ(exchanges.size(), 3u);
  EXPECT_EQ(exchanges[2].command, "$006");
  EXPECT_EQ(exchanges[2].slot, kSlot);
  EXPECT_EQ(exchanges[2].port, 1);
  EXPECT_EQ(exchanges[2].timeoutMs, 100);
  EXPECT_EQ(exchanges[2].option, 0);
  EXPECT_EQ(Status(1), kChannelOk);
  EXPECT_EQ(Status(2), kChannelNoReply);
  EXPECT_EQ(StoredStatus(1), 0);
  EXPECT_EQ(StoredStatus(2), 5);
  EXPECT_EQ(t.table.channelCount[kSlot], 2);
  EXPECT_EQ(t.table.configState[kSlot], kConfigFailed);
}

// The address 00 goes in after the first character and the record's last two characters are left
// out: "$6!0" becomes "$", "00", "6". With nothing in the middle, "$!0" gives just "$00".
TEST_F(ChannelConfigTest, CommandIsFirstCharacterAddressAndMiddle) {
  struct Case {
    const char* record;
    const char* command;
  };
  const Case cases[] = {
      {"$6!0", "$006"},
      {"#012AB!x", "#00012AB"},
      {"$!0", "$00"},
      {"%0123456789012345678901234567>x", "%000123456789012345678901234567"},
  };
  Plug();
  for (const Case& c : cases) {
    t.bus.ClearExchanges();
    StoreChannels(1, {c.record});
    ConfigureSlotChannels(t.slots, kSlot, ReportChoice::kNone);
    EXPECT_EQ(ChannelCommands(), std::vector<std::string>{c.command}) << c.record;
  }
}

// The status follows the library's result and the reply's first character; results without a
// status of their own keep the one the channel had (4 here, from a download check).
TEST_F(ChannelConfigTest, StatusFollowsTheExchangeOutcome) {
  struct Case {
    const char* what;
    std::optional<BusResult> result;  // none: the module answers with reply
    const char* reply;
    std::uint8_t status;
    std::uint8_t configState;
    const char* report;
  };
  const Case cases[] = {
      {"answered", std::nullopt, "!00", kChannelOk, kConfigDone, ">3010"},
      {"error answer", std::nullopt, "?00", kChannelRefused, kConfigFailed, ">3011"},
      {"result 7", 7, "", kChannelNoReply, kConfigFailed, ">3015"},
      {"result 8", 8, "", kChannelBadLength, kConfigFailed, ">3016"},
      {"result 15", 15, "", kChannelIncomplete, kConfigFailed, ">3012"},
      {"result 3", 3, "", kChannelBadReplyLead, kConfigFailed, ">3014"},
  };
  StoreChannels(1, {"$6!0"});
  for (const Case& c : cases) {
    // The module is shared by all cases, so a result scripted for one case must not stay for the
    // next.
    module.results.clear();
    module.replies["$006"] = c.reply;
    if (c.result) module.results["$006"] = *c.result;
    Plug();
    // Both values are set anew for each case. Result 3 has no status of its own, so only this 4
    // can explain the 4 it ends with.
    t.table.channelStatus[kSlot][1] = kChannelBadReplyLead;
    t.table.configState[kSlot] = kConfigDone;

    EXPECT_EQ(ConfigureSlotChannels(t.slots, kSlot, ReportChoice::kGive), c.report) << c.what;
    EXPECT_EQ(Status(1), c.status) << c.what;
    EXPECT_EQ(StoredStatus(1), c.status) << c.what;
    EXPECT_EQ(t.table.configState[kSlot], c.configState) << c.what;
  }
}

TEST_F(ChannelConfigTest, ConfigStateFollowsTheLastChannel) {
  struct Case {
    std::vector<std::string> records;
    std::uint8_t configState;
  };
  // A refusal, against the "!00" that the other command gets, so the order of the two records
  // decides the outcome.
  module.replies["$007"] = "?00";
  Plug();
  const Case cases[] = {
      {{"$7!0", "$6!0"}, kConfigDone},    // a failure early is forgotten by a later success
      {{"$6!0", "$7!0"}, kConfigFailed},  // the last channel sent failed
      {{"$6!0", ""}, kConfigFailed},      // a later channel has no record
  };
  for (const Case& c : cases) {
    // Wipes the records and statuses of the previous case, so an empty second record really is
    // empty.
    test::MakeZeroFile(t.store.Path(), 33600);
    StoreChannels(2, c.records);
    ConfigureSlotChannels(t.slots, kSlot, ReportChoice::kNone);
    EXPECT_EQ(t.table.configState[kSlot], c.configState) << c.records[0] << "," << c.records[1];
  }
}

// A record is stored but the count rules, so it isn't sent. The table's 4 becomes 0, and with no
// last channel to judge by, the failed state stays.
TEST_F(ChannelConfigTest, CountOfZeroSendsNothingAndKeepsTheState) {
  t.table.configState[kSlot] = kConfigFailed;
  t.table.channelCount[kSlot] = 4;
  StoreChannels(0, {"$6!0"});
  Plug();
  EXPECT_EQ(ConfigureSlotChannels(t.slots, kSlot, ReportChoice::kGive), ">300");
  EXPECT_TRUE(ChannelCommands().empty());
  EXPECT_EQ(t.table.channelCount[kSlot], 0);
  EXPECT_EQ(t.table.configState[kSlot], kConfigFailed);
}

TEST_F(ChannelConfigTest, UnreadableCountCountsAsZero) {
  Plug();
  struct Case {
    const char* what;
    std::optional<std::size_t> fileSize;  // none: no file at all
  };
  for (const Case c : {Case{"no file", std::nullopt}, Case{"count beyond the end", 32000}}) {
    std::filesystem::remove(t.store.Path());
    // This file is there but ends before slot 3's count, so the read fails in another way than
    // with no file.
    if (c.fileSize) test::MakeZeroFile(t.store.Path(), *c.fileSize);
    t.table.channelCount[kSlot] = 4;
    EXPECT_EQ(ConfigureSlotChannels(t.slots, kSlot, ReportChoice::kGive), ">300") << c.what;
    EXPECT_EQ(t.table.channelCount[kSlot], 0) << c.what;
    EXPECT_TRUE(ChannelCommands().empty()) << c.what;
    // Reading must not create the file: one that was missing is still missing after the run.
    EXPECT_EQ(std::filesystem::exists(t.store.Path()), c.fileSize.has_value()) << c.what;
  }
}

// Channel 99 and above have no records of their own: slot 3's would be slot 4's stored count.
TEST_F(ChannelConfigTest, CountAbove98ReplaysTheFirst98Channels) {
  // The count of 0 is only a placeholder while the 98 records are written; the loop stores the
  // counts under test.
  StoreChannels(0, std::vector<std::string>(98, "$6!0"));
  t.store.WriteStoredChannelCount(kSlot + 1, 7);
  t.store.WriteStoredModuleName(kSlot + 1, "NEXT");
  Plug();
  // One above the limit, the largest value of eight bits and the largest of sixteen.
  for (const int count : {99, 255, 0xFFFF}) {
    t.bus.ClearExchanges();
    t.store.WriteStoredChannelCount(kSlot, static_cast<std::uint16_t>(count));

    // The report's count is hexadecimal: 98 is 62, followed by 98 status digits.
    EXPECT_EQ(ConfigureSlotChannels(t.slots, kSlot, ReportChoice::kGive),
              ">362" + std::string(98, '0'))
        << count;

    EXPECT_EQ(t.table.channelCount[kSlot], 98) << count;
    EXPECT_EQ(ChannelCommands().size(), 98u) << count;
    std::uint16_t nextCount = 0;
    std::string nextName;
    t.store.ReadStoredChannelCount(kSlot + 1, nextCount);
    t.store.ReadStoredModuleName(kSlot + 1, nextName);
    EXPECT_EQ(nextCount, 7) << count;
    EXPECT_EQ(nextName, "NEXT") << count;
  }
}

// Not autoConfigSlot: a forwarded command after the run would reach another module.
TEST_F(ChannelConfigTest, RunEndsWithTheClientsSlotSelectedAgain) {
  t.selection.ChooseClientSlot(5);
  // Differs from the client's slot 5, so going back to this one instead would fail.
  t.table.autoConfigSlot = 0;
  Plug();
  StoreChannels(1, {"$6!0"});
  // One state replays the channels, the other ends after the refresh; the client's slot must be
  // selected again on both paths.
  for (const std::uint8_t state : {kConfigDone, kConfigStartup}) {
    t.table.configState[kSlot] = state;
    ConfigureSlotChannels(t.slots, kSlot, ReportChoice::kGive);
    EXPECT_EQ(t.bus.SelectedSlot(), 5) << int{state};
  }
  // A new choice must count at the next run, so the slot can't be one remembered from an earlier
  // run.
  t.selection.ChooseClientSlot(6);
  ConfigureSlotChannels(t.slots, kSlot, ReportChoice::kNone);
  EXPECT_EQ(t.bus.SelectedSlot(), 6);
}

// 8 is the first index past the table and -1 lies before it. Even kGive yields no report, and not
// even the name query is sent.
TEST_F(ChannelConfigTest, SlotOutsideTheTableDoesNothing) {
  Plug();
  EXPECT_EQ(ConfigureSlotChannels(t.slots, 8, ReportChoice::kGive), std::nullopt);
  EXPECT_EQ(ConfigureSlotChannels(t.slots, -1, ReportChoice::kGive), std::nullopt);
  EXPECT_TRUE(t.bus.Exchanges().empty());
}

}  // namespace
}  // namespace vask
