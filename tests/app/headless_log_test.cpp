/*
 * Feeds a MessageBoard and compares what HeadlessLog writes to a temporary file with the exact
 * text expected, both when it keeps up and when the board overflows between two prints.
 */
#include "app/headless_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace vask::app {
namespace {

std::string Printed(std::FILE* file) {
  std::rewind(file);
  std::string text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
  return text;
}

TEST(HeadlessLog, PrintsEachLineOnceInOrderAndCountsTheDroppedFirst) {
  const std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::tmpfile(), &std::fclose);
  ASSERT_TRUE(file);
  MessageBoard board;
  HeadlessLog log(board, file.get());
  board.SetListenerStatus(0, "listening 10000");
  board.SetConnectionEvent("closed");
  board.SetConnectionEvent("closed");
  log.PrintNew();
  EXPECT_EQ(Printed(file.get()), "listening 10000\nclosed\nclosed\n");

  // Two events more than the log holds, with no print between, push out the two oldest, so the
  // count 2 precedes the kLogCapacity lines that remain.
  for (std::size_t i = 0; i < MessageBoard::kLogCapacity + 2; ++i) board.SetConnectionEvent("e");
  // Printed moved the position, so new output is set to follow the old.
  std::fseek(file.get(), 0, SEEK_END);
  log.PrintNew();
  std::string expected = "listening 10000\nclosed\nclosed\n2 log lines dropped\n";
  for (std::size_t i = 0; i < MessageBoard::kLogCapacity; ++i) expected += "e\n";
  EXPECT_EQ(Printed(file.get()), expected);
}

}  // namespace
}  // namespace vask::app
