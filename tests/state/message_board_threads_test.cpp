// Run under ThreadSanitizer (the tsan preset) this fails when a write or a take of the board
// goes without its lock; in every build it checks that no line is lost or reordered.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "state/message_board.h"

namespace vask {
namespace {

TEST(MessageBoardThreads, WorkerAndLogSideShareTheBoardWithoutLosingALine) {
  constexpr int kEvents = 1000;
  static_assert(3 * kEvents <= MessageBoard::kLogCapacity);  // nothing may drop
  MessageBoard board;
  std::jthread writer([&] {
    for (int i = 0; i < kEvents; ++i) {
      board.SetConnectionEvent("event " + std::to_string(i));
      board.SetPortStatus("status " + std::to_string(i), "detail");
      board.SetTimerMs(i);
    }
  });
  std::vector<std::string> log;
  while (log.size() < 3 * kEvents) {
    LogLines taken = board.TakeLogLines();
    ASSERT_EQ(taken.dropped, 0u);
    for (std::string& line : taken.lines) log.push_back(std::move(line));
    (void)board.TimerText();  // as the window and the status page read it
  }
  for (int i = 0; i < kEvents; ++i) {
    const std::size_t at = 3 * static_cast<std::size_t>(i);
    ASSERT_EQ(log[at], "event " + std::to_string(i));
    ASSERT_EQ(log[at + 1], "status " + std::to_string(i));
    ASSERT_EQ(log[at + 2], "detail");
  }
}

}  // namespace
}  // namespace vask
