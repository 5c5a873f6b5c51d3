#include "state/message_board.h"

#include <gtest/gtest.h>

namespace vask {
namespace {

using Lines = std::vector<std::string>;

// The headless log takes each text as it is written, on the writer's thread: the listener runs
// after each one, outside the board's lock, and finds it there; the timer text is no log line.
TEST(MessageBoard, TellsItsListenerAfterEachLogTextOutsideItsLock) {
  MessageBoard board;
  std::vector<Lines> taken;
  board.SetLogListener([&] { taken.push_back(board.TakeLogLines().lines); });
  board.SetListenerStatus("listening 10000");
  board.SetPortStatus("COM1 status", "COM1 detail");
  board.SetTimerMs(12);
  board.SetConnectionEvent("closed");
  EXPECT_EQ(taken,
            (std::vector<Lines>{{"listening 10000"}, {"COM1 status", "COM1 detail"}, {"closed"}}));
}

// The window and the status page show the idle time as the worker last stored it, in decimal,
// and nothing before the first.
TEST(MessageBoard, TimerTextIsTheLatestTimeStoredAndEmptyBeforeAny) {
  MessageBoard board;
  EXPECT_EQ(board.TimerText(), "");
  for (const auto& [ms, text] :
       std::vector<std::pair<std::int32_t, std::string>>{{0, "0"},
                                                         {29999, "29999"},
                                                         {-5, "-5"},
                                                         {INT32_MAX, "2147483647"},
                                                         {INT32_MIN, "-2147483648"}}) {
    board.SetTimerMs(ms);
    EXPECT_EQ(board.TimerText(), text);
  }
}

TEST(MessageBoard, TheLogTakesEveryTextOnceInTheOrderWritten) {
  MessageBoard board;
  board.SetListenerStatus("listening 10000");
  board.SetListenerStatus("listening 10003");
  board.SetConnectionEvent("COM3 event");
  board.SetPortStatus("COM1 status", "COM1 detail");
  board.SetConnectionEvent("closed");
  board.SetConnectionEvent("closed");  // a second close with the same text is a second event
  const LogLines taken = board.TakeLogLines();
  EXPECT_EQ(taken.lines, (Lines{"listening 10000", "listening 10003", "COM3 event", "COM1 status",
                                "COM1 detail", "closed", "closed"}));
  EXPECT_EQ(taken.dropped, 0u);
  EXPECT_EQ(board.TakeLogLines().lines, Lines{});
}

TEST(MessageBoard, OverflowDropsTheOldestAndCountsThem) {
  MessageBoard board;
  const std::size_t written = MessageBoard::kLogCapacity + 5;
  for (std::size_t i = 0; i < written; ++i) board.SetConnectionEvent("event " + std::to_string(i));
  const LogLines taken = board.TakeLogLines();
  EXPECT_EQ(taken.dropped, 5u);
  ASSERT_EQ(taken.lines.size(), MessageBoard::kLogCapacity);
  EXPECT_EQ(taken.lines.front(), "event 5");
  EXPECT_EQ(taken.lines.back(), "event " + std::to_string(written - 1));
  EXPECT_EQ(board.TakeLogLines().dropped, 0u);  // counted once
}

}  // namespace
}  // namespace vask
