#include <gtest/gtest.h>

#include <thread>

#include "state/message_board.h"

namespace vask {
namespace {

using Lines = std::vector<std::string>;

TEST(MessageBoard, EachNewTextReachesTheLogOnceInRefreshOrder) {
  MessageBoard board;
  board.SetConnectionEvent("event");
  board.SetPortStatus(2, "COM3 status", "COM3 detail");
  board.SetPortStatus(0, "COM1 status", "COM1 detail");
  EXPECT_EQ(CollectNewLogLines(board),
            (Lines{"COM1 status", "COM1 detail", "COM3 status", "COM3 detail", "event"}));
  EXPECT_EQ(CollectNewLogLines(board), Lines{});
}

TEST(MessageBoard, SameTextIsNotAddedAgainAndOnlyTheLastOfTwoArrives) {
  MessageBoard board;
  board.SetConnectionEvent("closed");
  EXPECT_EQ(CollectNewLogLines(board), Lines{"closed"});
  board.SetConnectionEvent("closed");
  EXPECT_EQ(CollectNewLogLines(board), Lines{});
  board.SetConnectionEvent("first");
  board.SetConnectionEvent("second");
  EXPECT_EQ(CollectNewLogLines(board), Lines{"second"});
}

TEST(MessageBoard, WriterAndReaderThreadsShareTheTextsSafely) {
  MessageBoard board;
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      board.SetConnectionEvent("event " + std::to_string(i));
      board.SetPortStatus(0, "status " + std::to_string(i), "detail " + std::to_string(i));
    }
  });
  std::size_t lines = 0;
  for (int i = 0; i < 2000; ++i) lines += CollectNewLogLines(board).size();
  writer.join();
  lines += CollectNewLogLines(board).size();
  EXPECT_GT(lines, 0u);
  EXPECT_EQ(board.ConnectionEvent(), "event 1999");
}

}  // namespace
}  // namespace vask
