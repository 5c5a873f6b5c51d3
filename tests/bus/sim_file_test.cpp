// The simulator file: every key read into its place, every mistake a start-up error with its
// line, and the shipped examples in step with the code.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <span>

#include "bus/sim/sim_default.h"
#include "bus/sim/sim_file.h"
#include "bus/sim/sim_text_check.h"
#include "tests/support/repeated.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_platform.h"

namespace vask::sim {
namespace {

const std::filesystem::path kExamples = VASK_SIM_EXAMPLES;

using test::Repeated;

TEST(SimFile, DefaultExampleIsTheBuiltInController) {
  const Result<SimConfig> loaded = LoadSimConfig(kExamples / "default.toml");
  ASSERT_TRUE(loaded) << loaded.Error();
  EXPECT_EQ(*loaded, DefaultSimConfig());
}

TEST(SimFile, EveryExampleLoads) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kExamples)) {
    if (entry.path().extension() != ".toml") continue;
    const Result<SimConfig> loaded = LoadSimConfig(entry.path());
    EXPECT_TRUE(loaded) << loaded.Error();
    ++count;
  }
  EXPECT_GE(count, 2);
}

// What each shipped controller is for: which slots hold a module, and that every key says
// what it does on its own line.
TEST(SimFile, ExamplesHoldWhatTheySayAndCommentEveryKey) {
  struct Example {
    const char* file;
    std::array<bool, 8> filled;
  };
  const Example examples[] = {
      {"empty.toml", {}},
      {"full.toml", {false, true, true, true, true, true, true, true}},
      {"faults.toml", {false, true, true, false, true, false, true, false}},
      {"default.toml", {false, true, false, true, false, true, false, false}},
  };
  for (const Example& e : examples) {
    SCOPED_TRACE(e.file);
    const Result<SimConfig> loaded = LoadSimConfig(kExamples / e.file);
    ASSERT_TRUE(loaded) << loaded.Error();
    for (int slot = 0; slot < 8; ++slot) {
      EXPECT_EQ(loaded->slots[slot].has_value(), e.filled[slot]) << "slot " << slot;
    }
    std::ifstream in(kExamples / e.file);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      const bool isKey = !line.empty() && line[0] != '#' && line[0] != '[';
      if (isKey) {
        EXPECT_NE(line.find('#'), std::string::npos) << e.file << ":" << number;
      }
    }
  }
  // A full controller takes a replayed channel command in every slot.
  const Result<SimConfig> full = LoadSimConfig(kExamples / "full.toml");
  ASSERT_TRUE(full);
  for (int slot = 1; slot < 8; ++slot) {
    EXPECT_EQ(full->slots[slot]->replies.at("$006"), "!00") << "slot " << slot;
  }
}

TEST(SimFile, EveryKeyReachesItsPlace) {
  const Result<SimConfig> loaded = ParseSimConfig(R"(
[sim]
realistic_timing = true
[backplane]
open_result = 21
[slot.0]
name = "QX217"
firmware = "A2.04"
other = "?00"
delay_ms = 30
result = 8
[slot.0.reply]
"$006" = "!00"
[slot.7.result]
"$007" = 7
[com3]
open_result = 22
baud = 9600
other = "?01"
delay_ms = 5
[com3.reply]
"$01M" = "!01QX217"
[com3.result]
"$01F" = 15
)",
                                                  "sim.toml");
  ASSERT_TRUE(loaded) << loaded.Error();
  SimConfig expected;
  expected.realisticTiming = true;
  expected.backplaneOpenResult = 21;
  SimModule& module = expected.slots[0].emplace();
  module.name = "QX217";
  module.firmware = "A2.04";
  module.other = "?00";
  module.delayMs = 30;
  module.result = 8;
  module.replies = {{"$006", "!00"}};
  expected.slots[7].emplace().results = {{"$007", 7}};
  expected.com3.openResult = 22;
  expected.com3.baud = 9600;
  expected.com3.other = "?01";
  expected.com3.delayMs = 5;
  expected.com3.replies = {{"$01M", "!01QX217"}};
  expected.com3.results = {{"$01F", 15}};
  EXPECT_EQ(*loaded, expected);
}

struct BadFile {
  std::string text;
  const char* error;  // how the error begins
};

void ExpectEachRefused(std::span<const BadFile> cases) {
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 100));
    const Result<SimConfig> loaded = ParseSimConfig(c.text, "sim.toml");
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(loaded.Error().starts_with(c.error)) << loaded.Error();
  }
}

TEST(SimFile, MistakeStopsWithFileAndLine) {
  const BadFile cases[] = {
      {"[slot.1]\nname = \"QX217\"\nnmae = \"QX\"\n", "sim.toml:3: unknown key 'nmae'"},
      {"[simm]\n", "sim.toml:1: unknown key 'simm'"},
      {"[com3]\nname = \"QX\"\n", "sim.toml:2: unknown key 'name'"},
      {"[slot.8]\nname = \"QX\"\n", "sim.toml:1: slot '8' is outside 0..7"},
      {"[slot.a]\n", "sim.toml:1: slot 'a' is outside 0..7"},
      {"slot = 3\n", "sim.toml:1: 'slot' must be a table"},
      {"[slot.1]\nname = 217\n", "sim.toml:2: 'name' must be a string"},
      {"[sim]\nrealistic_timing = \"yes\"\n",
       "sim.toml:2: 'realistic_timing' must be true or false"},
      {"[slot.1]\n\nresult = 65536\n", "sim.toml:3: 'result' must be a whole number 0..65535"},
      {"[com3]\nbaud = -9600\n", "sim.toml:2: 'baud' must be a whole number 0..4294967295"},
      {"[slot.1]\nresult = \"7\"\n",
       "sim.toml:2: 'result' must be a whole number or a table of commands"},
      {"[slot.1.result]\n\"$007\" = \"7\"\n",
       "sim.toml:2: the result of '$007' must be a whole number 0..65535"},
      {"[slot.1.reply]\n\"$006\" = 0\n", "sim.toml:2: the reply to '$006' must be a string"},
      {"[slot.1]\nresult = 0\n[slot.1.result]\n", "sim.toml:3: "},  // TOML: one form per key
      {"[slot.1\nname = \"QX\"\n", "sim.toml:1: "},
      {"[com3]\nbaud = 9600\nbaud = 19200\n", "sim.toml:3: "},
      // Refused before the TOML parser, which reaches undefined behaviour on them.
      {"[slot.1]\nname = \xC5\x96\n", "sim.toml:2: a non-ASCII character outside a string"},
      {"\xC5\x96", "sim.toml:1: a non-ASCII character outside a string"},
      {"[slot.\xC5\x96]\n", "sim.toml:1: a non-ASCII character outside a string"},
      {"# ok\n[#\n", "sim.toml:2: a table header must begin with a key"},
      {"[[ =]]\n", "sim.toml:1: a table header must begin with a key"},
      {"[\n", "sim.toml:1: a table header must begin with a key"},
      {"[slot.1]\nname = \"\xC5\"\n", "sim.toml:2: not valid UTF-8"},
      {"# \xED\xA0\x80\n", "sim.toml:1: not valid UTF-8"},  // a surrogate
      {"# \xC0\xAF\n", "sim.toml:1: not valid UTF-8"},      // an overlong "/"
  };
  ExpectEachRefused(cases);
}

// Inputs on which the TOML parser once reached undefined behaviour (an unreachable point in its
// character tables, a failed assertion, a stack overflow), each a seed in fuzz/corpus/sim_file
// (the long ones shortened): a clear error now.
TEST(SimFile, InputsThatReachedUndefinedBehaviourGiveTheirLine) {
  const BadFile cases[] = {
      // The parser reads a number up to a blank, quotes and all, then classifies U+0100.
      {"x = 1\"\xC4\x80", "sim.toml:1: expected the end of the value, found '\"'"},
      // An array closed by '}' reached a value that begins where values end.
      {"x=[}", "sim.toml:1: expected a value, found '}'"},
      // Valid TOML, but the parser classifies the character after a line-ending backslash.
      {"x = \"\"\"\\\n\xC5\x96\"\"\"\n",
       "sim.toml:2: a non-ASCII character right after a line-ending backslash"},
      {"x = \"\"\"\\\xC5\x96\"\"\"\n", "sim.toml:1: '\\' must begin an escape"},
      // The parser recursed once per table of a key or header of 400000 parts.
      {"[x]\na" + Repeated(".a", 400'000) + " = 1\n", "sim.toml:2: tables and arrays nested"},
      {"[a" + Repeated(".a", 400'000) + "]\n", "sim.toml:1: tables and arrays nested"},
  };
  ExpectEachRefused(cases);
}

// Non-ASCII text where TOML allows it: in strings of every kind and in comments.
TEST(SimFile, NonAsciiInStringsAndCommentsIsRead) {
  const char* text =
      "# \u0156\n[slot.1] # \u0156\nname = \"\u0156\\\"\"\nfirmware = '\u0156'\n"
      "other = \"\"\"\n\u0156\"\"\"\"\"\n[slot.1.reply]\n\"$00\u0156\" = "
      "\x27\x27\x27\u0156\n\x27\x27\x27\n";
  const Result<SimConfig> loaded = ParseSimConfig(text, "sim.toml");
  ASSERT_TRUE(loaded) << loaded.Error();
  const SimModule& module = *loaded->slots[1];
  EXPECT_EQ(module.name, "\u0156\"");
  EXPECT_EQ(module.firmware, "\u0156");
  EXPECT_EQ(module.other, "\u0156\"\"");
  EXPECT_EQ(module.replies.at("$00\u0156"), "\u0156\n");
}

// Only a regular file under 1 MiB is read: a device such as /dev/zero never ends, a folder is
// no controller.
TEST(SimFile, UnreadableFileIsNamed) {
  test::TempDir dir;
  const std::string device = test::DeviceFile().string() + ": not a regular file";
  std::filesystem::create_directory(dir / "folder.toml");
  std::ofstream(dir / "large.toml") << std::string(kMaxSimFileBytes + 1, '#');
  std::ofstream(dir / "limit.toml") << std::string(kMaxSimFileBytes, '#');
  const std::pair<std::filesystem::path, const char*> cases[] = {
      {dir / "absent.toml", "absent.toml: cannot read"},
      {dir / "folder.toml", "folder.toml: not a regular file"},
      {test::DeviceFile(), device.c_str()},
      {dir / "large.toml", "large.toml: larger than 1048575 bytes"},
  };
  for (const auto& [path, error] : cases) {
    const Result<SimConfig> loaded = LoadSimConfig(path);
    EXPECT_FALSE(loaded);
    EXPECT_NE(loaded.Error().find(error), std::string::npos) << loaded.Error();
  }
  EXPECT_TRUE(LoadSimConfig(dir / "limit.toml"));
}

}  // namespace
}  // namespace vask::sim
