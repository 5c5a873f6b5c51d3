// The program's end must not wait out a pause or an exchange: a stop request ends the running
// pause from another thread, and every later one at once.
#include "platform/stop_signal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace vask {
namespace {

TEST(StopSignal, ARequestEndsAPauseFromAnotherThreadAndEveryLaterOne) {
  StopSignal stop;
  EXPECT_NE(stop.Handle(), kNoHandle);
  EXPECT_TRUE(stop.PauseMs(0));  // not requested: the pause runs its time
  auto pausing = std::async(std::launch::async, [&] { return stop.PauseMs(60000); });
  EXPECT_TRUE(stop.Request());
  ASSERT_EQ(pausing.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(pausing.get());
  EXPECT_TRUE(stop.Requested());
  auto later = std::async(std::launch::async, [&] { return stop.PauseMs(60000); });
  ASSERT_EQ(later.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(later.get());
}

}  // namespace
}  // namespace vask
