// The framing of a client's byte stream into lines, receive by receive, under both line-end
// rules: where a line ends, the CR LF whose LF comes in a later receive, and the over-long line
// that is cut to its first bytes and flagged, never split into lines of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "state/request_stream.h"

namespace vask {
namespace {

struct Framed {
  std::string text;
  bool overlong = false;
  bool operator==(const Framed&) const = default;
};

void PrintTo(const Framed& line, std::ostream* out) {
  *out << '"' << line.text << '"' << (line.overlong ? " (over-long)" : "");
}

// Takes every line the stream holds, then hands it each piece as one receive, as the worker
// does: a receive only once the bytes before are framed and their lines taken.
std::vector<Framed> FrameAll(const std::vector<std::string>& pieces, LineEnds ends) {
  RequestStream stream;
  std::vector<Framed> lines;
  const auto takeLines = [&] {
    std::array<char, kMaxLineLength> buffer;
    while (stream.FrameLine(ends)) {
      const RequestStream::Line line = stream.TakeLine(buffer);
      lines.push_back({std::string(line.text), line.overlong});
    }
  };
  for (const std::string& piece : pieces) {
    takeLines();
    const std::span<char> space = stream.ReceiveSpace();
    EXPECT_GE(space.size(), piece.size());
    std::copy(piece.begin(), piece.end(), space.begin());
    stream.Received(piece.size());
  }
  takeLines();
  EXPECT_FALSE(stream.HoldsUnhandled());
  return lines;
}

struct FramingCase {
  const char* what;
  std::vector<std::string> pieces;
  std::vector<Framed> crOrLf;  // the lines under LineEnds::kCrOrLf
  std::vector<Framed> crOnly;  // and under LineEnds::kCrOnly
};

TEST(RequestStream, FramesLinesByEachPortsLineEnds) {
  const std::string longest(kMaxLineLength, 'x');
  const std::string withNul("A\0B\x02\x7F\xC5", 6);
  const std::vector<Framed> oneLine = {{"$01M"}};
  const FramingCase cases[] = {
      {"CR", {"$01M\r"}, oneLine, oneLine},
      {"no line end yet", {"$01M"}, {}, {}},
      {"split", {"$0", "1", "M\r"}, oneLine, oneLine},
      {"CR LF", {"$01M\r\n"}, oneLine, oneLine},
      {"CR LF, then a line", {"$01M\r\n$01F\r"}, {{"$01M"}, {"$01F"}}, {{"$01M"}, {"$01F"}}},
      {"CR LF across receives", {"$01M\r", "\n$01F\r"}, {{"$01M"}, {"$01F"}}, {{"$01M"}, {"$01F"}}},
      {"the LF of a CR LF alone", {"A\r", "\n", "B\r"}, {{"A"}, {"B"}}, {{"A"}, {"B"}}},
      {"a LF that follows a line's first bytes",
       {"A\r", "B", "\nC\r"},
       {{"A"}, {"B"}, {"C"}},
       {{"A"}, {"B\nC"}}},
      {"CR CR", {"\r\r"}, {{""}, {""}}, {{""}, {""}}},
      {"CR LF LF", {"\r\n\n\r"}, {{""}, {""}, {""}}, {{""}, {"\n"}}},
      {"CR LF, then LF across receives",
       {"A\r", "\n", "\nB\r"},
       {{"A"}, {""}, {"B"}},
       {{"A"}, {"\nB"}}},
      {"LF CR", {"\n\r"}, {{""}, {""}}, {{"\n"}}},
      {"bare LF", {"A\nB\n"}, {{"A"}, {"B"}}, {}},
      {"bare LF, then CR", {"A\nB\r"}, {{"A"}, {"B"}}, {{"A\nB"}}},
      {"LF after a LF-ended line", {"A\n\nB\r"}, {{"A"}, {""}, {"B"}}, {{"A\n\nB"}}},
      {"CR after a LF-ended line", {"A\n\r"}, {{"A"}, {""}}, {{"A\n"}}},
      {"control bytes and NUL", {withNul + "\r"}, {{withNul}}, {{withNul}}},
      {"127 characters", {longest + "\r"}, {{longest}}, {{longest}}},
      {"127 characters, CR in the next receive", {longest, "\r"}, {{longest}}, {{longest}}},
      {"128 characters", {longest + "y\r"}, {{longest, true}}, {{longest, true}}},
      {"over-long across receives",
       {std::string(100, 'x'), std::string(100, 'x'), "\r"},
       {{longest, true}},
       {{longest, true}}},
      {"over-long, tail in the next receive",
       {longest, "tail\r$01M\r"},
       {{longest, true}, {"$01M"}},
       {{longest, true}, {"$01M"}}},
      {"over-long across full receives",
       {std::string(1024, 'x'), std::string(1024, 'x'), "q\r"},
       {{longest, true}},
       {{longest, true}}},
      {"over-long, then a line",
       {std::string(300, 'x') + "\r$01M\r"},
       {{longest, true}, {"$01M"}},
       {{longest, true}, {"$01M"}}},
      {"over-long by LF on one port only",
       {std::string(100, 'x') + "\n" + std::string(100, 'y') + "\r"},
       {{std::string(100, 'x')}, {std::string(100, 'y')}},
       {{std::string(100, 'x') + "\n" + std::string(26, 'y'), true}}},
  };
  for (const FramingCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FrameAll(c.pieces, LineEnds::kCrOrLf), c.crOrLf);
    EXPECT_EQ(FrameAll(c.pieces, LineEnds::kCrOnly), c.crOnly);
  }
}

// A line waiting to be taken holds back the bytes after it, and the receive space with them.
TEST(RequestStream, ACompleteLineHoldsTheRestBack) {
  RequestStream stream;
  const std::string sent = "$01M\r$01F";
  std::copy(sent.begin(), sent.end(), stream.ReceiveSpace().begin());
  stream.Received(sent.size());
  ASSERT_TRUE(stream.FrameLine(LineEnds::kCrOrLf));
  EXPECT_TRUE(stream.FrameLine(LineEnds::kCrOrLf));
  EXPECT_TRUE(stream.ReceiveSpace().empty());
  std::array<char, kMaxLineLength> buffer;
  EXPECT_EQ(stream.TakeLine(buffer).text, "$01M");
  EXPECT_TRUE(stream.HoldsUnhandled());
  EXPECT_FALSE(stream.FrameLine(LineEnds::kCrOrLf));
  EXPECT_FALSE(stream.HoldsUnhandled());
  ASSERT_FALSE(stream.ReceiveSpace().empty());
}

}  // namespace
}  // namespace vask
