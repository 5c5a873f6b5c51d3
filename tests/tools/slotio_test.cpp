// vask-slotio on real files: what it writes is where the gateway's store reads it.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "slots/slot_io_store.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"
#include "tools/slotio/slotio_tool.h"

namespace vask::test {
namespace {

using testing::HasSubstr;

using Outcome = ToolOutcome;

// The arguments come by value, so putting the tool's name in front, where a program expects
// argv[0], leaves the caller's list alone. An empty list therefore still runs the tool, with its
// name and nothing else.
Outcome SlotIo(std::vector<std::string> args) {
  args.insert(args.begin(), "vask-slotio");
  return RunTool(tools::RunSlotIo, args);
}

// Stream-buffer iterators take each byte as it is, zeros and white space included. A file that
// cannot be opened gives an empty string rather than an error.
std::string Bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class SlotIoToolTest : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so every test may count on a fresh
  // all-zero file.
  void SetUp() override { ASSERT_EQ(SlotIo({"init", file}).code, 0); }
  // Declared before file, whose initialiser uses it: members are initialised in the order of
  // declaration.
  TempDir dir;
  std::string file = (dir / "SlotIO.io").string();
};

TEST_F(SlotIoToolTest, InitMakesAZeroFileAndNeverOverwritesOne) {
  EXPECT_EQ(Bytes(file), std::string(kSlotIoFileSize, '\0'));

  // A mark in the zero file, so that a second init which wrote anything over it would show.
  ASSERT_EQ(SlotIo({"set-name", file, "0", "KEEP"}).code, 0);
  const Outcome again = SlotIo({"init", file});
  EXPECT_EQ(again.code, 1);
  EXPECT_THAT(again.err, HasSubstr("exists already"));
  EXPECT_EQ(Bytes(file).substr(0, 5), "KEEP\r");
  EXPECT_EQ(SlotIo({"init", "--if-missing", file}).code, 0);  // what a service runs each start
  EXPECT_EQ(Bytes(file).substr(0, 5), "KEEP\r");

  // The parent folder must exist already; init fails instead of making it.
  EXPECT_EQ(SlotIo({"init", (dir / "no-such-folder" / "SlotIO.io").string()}).code, 1);
}

TEST_F(SlotIoToolTest, WritesWhereTheGatewaysStoreReads) {
  ASSERT_EQ(SlotIo({"set-firmware", file, "1", "1234"}).code, 0);
  ASSERT_EQ(SlotIo({"set-name", file, "2", "QY305"}).code, 0);
  ASSERT_EQ(SlotIo({"set-count", file, "2", "5"}).code, 0);
  ASSERT_EQ(SlotIo({"set-record", file, "2", "5", "$6!0", "--status", "4"}).code, 0);

  // Read once after all four commands, so a later write that spoiled an earlier one would show
  // too.
  const std::string bytes = Bytes(file);
  EXPECT_EQ(bytes.substr(30200, 2), "\x34\x12");  // slot 1's firmware word, low byte first
  EXPECT_EQ(bytes.substr(6400, 6), "QY305\r");    // slot 2's name
  // Records lie 32 bytes apart: channel 5 is at 6400 + 32 * 6 = 6592.
  EXPECT_EQ(bytes.substr(6592, 5), "$6!0\r");     // slot 2, channel 5
  // The length is given because the zero byte would otherwise end the literal after one character.
  EXPECT_EQ(bytes.substr(32400, 2), std::string("\x05\x00", 2));  // its channel count
  EXPECT_EQ(bytes.substr(32412, 2), std::string("\x04\x00", 2));  // channel 5's status

  SlotIoStore store(file);
  std::string record;
  store.ReadStoredChannelRecord(2, 5, record);
  EXPECT_EQ(record, "$6!0");
}

TEST_F(SlotIoToolTest, DumpShowsEverySlotOrOneAsATableOrJson) {
  // A quote, a backslash and a byte outside ASCII: the characters that each output form has to
  // escape or convert.
  ASSERT_EQ(SlotIo({"set-name", file, "3", "Q\"Y\\\xB0"}).code, 0);
  ASSERT_EQ(SlotIo({"set-count", file, "3", "2"}).code, 0);
  ASSERT_EQ(SlotIo({"set-record", file, "3", "1", "$6!0"}).code, 0);
  ASSERT_EQ(SlotIo({"set-firmware", file, "3", "a501"}).code, 0);

  const Outcome table = SlotIo({"dump", file});
  ASSERT_EQ(table.code, 0) << table.err;
  EXPECT_THAT(table.out, HasSubstr("slot 0  firmware 0x0000  channels 0  name \"\"\n"));
  // The text runs on to "slot 4", which proves that a count of 2 lists two channels and no third.
  EXPECT_THAT(table.out, HasSubstr("slot 3  firmware 0xA501  channels 2  name \"Q\\\"Y\\\\\\xB0\"\n"
                                   "  channel  1  status   0  record \"$6!0\"\n"
                                   "  channel  2  status   0  record \"\"\n"
                                   "slot 4"));
  EXPECT_THAT(table.out, HasSubstr("slot 7"));

  const Outcome json = SlotIo({"dump", file, "--slot", "3", "--json"});
  ASSERT_EQ(json.code, 0) << json.err;
  const auto document = nlohmann::json::parse(json.out);
  ASSERT_EQ(document["slots"].size(), 1u);
  // With --slot the array holds just the chosen slot, so slot 3 is at index 0.
  const auto& slot = document["slots"][0];
  EXPECT_EQ(slot["slot"], 3);
  EXPECT_EQ(slot["name"], "Q\"Y\\\u00B0");  // the byte B0 as the code point B0
  EXPECT_EQ(slot["firmware"], 0xA501);
  EXPECT_EQ(slot["channelCount"], 2);
  EXPECT_EQ(slot["channels"][0],
            nlohmann::json({{"channel", 1}, {"record", "$6!0"}, {"status", 0}}));
}

TEST_F(SlotIoToolTest, ACountBeyondTheRecordsListsOnlyThoseThatExist) {
  // 200 is accepted as a count although records end at channel 98; the dump reports the stored
  // count but cuts the list.
  ASSERT_EQ(SlotIo({"set-count", file, "7", "200"}).code, 0);
  const auto document = nlohmann::json::parse(SlotIo({"dump", file, "--slot", "7", "--json"}).out);
  EXPECT_EQ(document["slots"][0]["channelCount"], 200);
  EXPECT_EQ(document["slots"][0]["channels"].size(), std::size_t{kMaxStoredChannel});
  EXPECT_THAT(SlotIo({"dump", file, "--slot", "7"}).out, HasSubstr("only channels 1..98"));
}

TEST_F(SlotIoToolTest, BadArgumentsAreUsageErrorsAndChangeNothing) {
  // Mostly values just past a limit: slot 8 after 7, channels 0 and 99 around 1..98, 256 for a
  // byte-sized number, five hex digits for a 16-bit word. A carriage return inside a name would
  // end it early, as it is the terminator in the file.
  const std::vector<std::vector<std::string>> cases = {
      {"set-name", file, "8", "X"},
      {"set-name", file, "0", std::string(32, 'N')},
      {"set-name", file, "0", "A\rB"},
      {"set-record", file, "0", "0", "X"},
      {"set-record", file, "0", "99", "X"},
      {"set-record", file, "0", "1", "X", "--status", "256"},
      {"set-count", file, "0", "256"},
      {"set-firmware", file, "0", "12345"},
      {"set-firmware", file, "0", "12G"},
      {"dump", file, "--slot", "-1"},
      {"frobnicate", file},
      {},
  };
  for (const auto& args : cases) {
    const Outcome run = SlotIo(args);
    // Status 2 marks a usage error, apart from the 1 of a command that was understood but failed.
    EXPECT_EQ(run.code, 2) << testing::PrintToString(args);
    EXPECT_FALSE(run.err.empty()) << testing::PrintToString(args);
  }
  EXPECT_EQ(Bytes(file), std::string(kSlotIoFileSize, '\0'));
}

// A FIFO is named as such, without waiting for a writer that never comes.
TEST_F(SlotIoToolTest, AFileThatCannotBeUsedIsAFailureWithItsReasonAndIsNotMade) {
  const std::string missing = (dir / "missing.io").string();
  const std::string fifo = (dir / "fifo.io").string();
  // Mode 0600 lets the owner read and write, so a refusal comes from the file's type and not from
  // its permissions.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* reason;
  };
  // The first element spells out Case because a list of bare braces gives the loop no type to
  // deduce.
  for (const Case& c : {Case{missing, "No such file or directory"}, {fifo, "not a regular file"}}) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"dump", c.path}, {"set-name", c.path, "0", "X"}, {"set-count", c.path, "0", "1"}}) {
      const Outcome run = SlotIo(args);
      EXPECT_EQ(run.code, 1) << args[0] << " " << c.path;
      EXPECT_THAT(run.err, HasSubstr("cannot open " + c.path));
      EXPECT_THAT(run.err, HasSubstr(c.reason)) << args[0];
    }
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(SlotIoToolTest, AShortFileDumpsWithANote) {
  // Blocks are 3200 bytes long, so 100 bytes of slot 1's remain, while its firmware word at 30200
  // is cut off and must read as zero.
  std::filesystem::resize_file(file, 3300);  // slot 0 and the start of slot 1's block
  const Outcome run = SlotIo({"dump", file, "--slot", "1"});
  EXPECT_EQ(run.code, 0);
  EXPECT_THAT(run.out, HasSubstr("slot 1  firmware 0x0000  channels 0"));
  EXPECT_THAT(run.err, HasSubstr("has 3300 bytes, fewer than 33600"));
}

}  // namespace
}  // namespace vask::test
