#include "platform/bounded_lines.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace vask {
namespace {

// Pushes each word of ops, or for "+N" counts N lines lost; then what a take hands over, each
// count of lost lines as "[N]".
std::string Taken(BoundedLines& lines, const std::string& ops) {
  std::istringstream words(ops);
  for (std::string word; words >> word;) {
    if (word.front() == '+') {
      lines.Lost(std::stoul(word.substr(1)));
    } else {
      lines.Push(word);
    }
  }
  std::string taken;
  const auto add = [&](const std::string& part) { taken += (taken.empty() ? "" : " ") + part; };
  lines.TakeEach([&](std::string line) { add(line); },
                 [&](std::size_t lost) { add("[" + std::to_string(lost) + "]"); });
  return taken;
}

TEST(BoundedLines, TheOldestGoesAndTheCountStandsWhereTheLinesWere) {
  struct Case {
    std::size_t capacity;
    const char* ops;
    const char* taken;
  };
  const Case cases[] = {
      {3, "a b c", "a b c"},
      {3, "a b c d e", "[2] c d e"},
      {3, "a +4 b", "a [4] b"},
      {2, "a +4 b c", "[5] b c"},  // a went too: five lost before b
      {1, "+2 a b", "[3] b"},
      {3, "a +2", "a [2]"},  // nothing after them yet: the count comes
                             // last
      {0, "a b", "[1] b"},   // room for one line at least
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ops);
    BoundedLines lines(c.capacity);
    EXPECT_EQ(Taken(lines, c.ops), c.taken);
    EXPECT_TRUE(lines.Empty());
    EXPECT_EQ(Taken(lines, ""), "");  // everything was handed over once
  }
}

TEST(BoundedLines, DroppedLinesTextCountsThem) {
  EXPECT_EQ(DroppedLinesText(1), "1 log line dropped");
  EXPECT_EQ(DroppedLinesText(4096), "4096 log lines dropped");
}

}  // namespace
}  // namespace vask
