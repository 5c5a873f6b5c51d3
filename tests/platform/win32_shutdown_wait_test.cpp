// The window's console waiter sleeps without a time limit: the end of the run must wake it.
#include "platform/win32_shutdown_wait.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <thread>

#include "platform/shutdown_signals.h"

namespace vask {
namespace {

TEST(ShutdownWait, AStopEndsTheWaitWithoutARequest) {
  HoldShutdownSignals();
  StopSignal stop;
  std::optional<std::string_view> request{"not yet"};
  std::thread waiter([&] { request = AwaitShutdownSignalOrStop(stop); });
  ASSERT_TRUE(stop.Request());
  waiter.join();
  EXPECT_FALSE(request.has_value());
}

}  // namespace
}  // namespace vask
