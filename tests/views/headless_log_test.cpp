/*
 * Checks that lines from the message board reach a descriptor in order, and that lost ones are
 * counted. One test compares the exact text in a temporary file; the other fills a pipe nobody
 * reads, then starts a reader. Printing only hands lines over, so the tests drain before relying
 * on the output.
 */
#include "views/headless_log.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/descriptor_io.h"
#include "tests/support/test_platform.h"

namespace vask::views {
namespace {

std::string Printed(std::FILE* file) {
  std::rewind(file);
  std::string text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
  return text;
}

TEST(HeadlessLog, PrintsEachLineOnceInOrderAndCountsTheDroppedFirst) {
  // Declared first so that it closes last, after the writer using its descriptor is gone.
  const std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::tmpfile(), &std::fclose);
  ASSERT_TRUE(file);
  MessageBoard board;
  LineWriter out(::fileno(file.get()));
  HeadlessLog log(board, out);
  board.SetListenerStatus("listening 10000");
  board.SetConnectionEvent("closed");
  board.SetConnectionEvent("closed");
  log.PrintNew();
  ASSERT_TRUE(log.Drain(10000));
  EXPECT_EQ(Printed(file.get()), "listening 10000\nclosed\nclosed\n");

  // Two events more than the board keeps, so the note must say 2 and precede the rest.
  for (std::size_t i = 0; i < MessageBoard::kLogCapacity + 2; ++i) board.SetConnectionEvent("e");
  // Stream and writer share one file offset; Printed moved it, and new lines must land at the end.
  std::fseek(file.get(), 0, SEEK_END);
  log.PrintNew();
  ASSERT_TRUE(log.Drain(10000));
  std::string expected = "listening 10000\nclosed\nclosed\n2 log lines dropped\n";
  for (std::size_t i = 0; i < MessageBoard::kLogCapacity; ++i) expected += "e\n";
  EXPECT_EQ(Printed(file.get()), expected);
}

// A reader that stalls: the refreshes go on at once, the lines that do not fit are counted,
// and every line is either printed or counted once the reader is back.
TEST(HeadlessLog, StalledReaderNeverHoldsARefreshAndLostLinesAreCounted) {
  test::PipeEnds pipe = test::MakePipe(4096);
  LineWriter out(pipe.write.Get());
  MessageBoard board;
  HeadlessLog log(board, out);
  constexpr int kLines = 30000;
  for (int i = 0; i < kLines; ++i) {
    board.SetConnectionEvent("line " + std::to_string(i));
    if (i % 1000 == 999) log.PrintNew();  // would block here once the pipe is full
  }
  EXPECT_FALSE(log.Drain(0));

  std::string printed;
  std::thread reader([&] {
    std::array<char, 4096> chunk{};
    // Searches the whole text, as the marker may be split between two reads.
    while (printed.find("end\n") == std::string::npos) {
      const Result<std::size_t> n = ReadSome(pipe.read.Get(), chunk);
      if (!n || *n == 0) return;
      printed.append(chunk.data(), *n);
    }
  });
  // Empties the backlog first, so the end marker cannot be dropped and leave the reader waiting.
  ASSERT_TRUE(log.Drain(10000));
  board.SetConnectionEvent("end");
  log.PrintNew();
  reader.join();

  int lines = 0;
  int dropped = 0;
  const std::regex note("([0-9]+) log lines? dropped");
  std::istringstream in(printed);
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    if (std::regex_match(line, match, note)) {
      dropped += std::stoi(match[1]);
    } else if (line.starts_with("line ")) {
      // The end marker enters neither count, so the sum is exactly kLines.
      ++lines;
    }
  }
  EXPECT_GT(dropped, 0);
  EXPECT_EQ(lines + dropped, kLines);
  EXPECT_TRUE(printed.ends_with("end\n"));
}

}  // namespace
}  // namespace vask::views
