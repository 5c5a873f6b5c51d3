#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "state/gateway_state.h"
#include "state/service_ports.h"
#include "state/time_stamp.h"
#include "tests/support/fake_clock.h"

namespace vask {
namespace {

// A client's unhandled bytes and the rest of its reply go with it: the next client on the
// record must not receive the one or have the other taken as its own request.
TEST(GatewayState, ResetKeepsOnlyTheTcpPort) {
  PortRecord r;
  r = {.createdTick = 123,
       .listenerMark = -1,
       .tableIndex = 2,
       .tcpPort = kSerialTcpPort,
       .peerPort = 4000,
       .socketHandle = 9,
       .active = 1};
  const std::string_view sent = "$01M\r$01";
  std::copy(sent.begin(), sent.end(), r.requests.ReceiveSpace().begin());
  r.requests.Received(sent.size());
  r.unsent.Keep(std::string_view("!01Xelvor7120\r"), 3);
  ResetPortRecord(r);
  EXPECT_FALSE(r.requests.HoldsUnhandled());
  EXPECT_FALSE(r.requests.FrameLine(LineEnds::kCrOrLf));
  EXPECT_TRUE(r.unsent.Empty());
  EXPECT_EQ(r.tcpPort, kSerialTcpPort);
  EXPECT_EQ(r.createdTick, 0u);
  EXPECT_EQ(r.listenerMark, 0);
  EXPECT_EQ(r.tableIndex, -1);
  EXPECT_EQ(r.peerPort, -1);
  EXPECT_EQ(r.socketHandle, kNoSocket);
  EXPECT_EQ(r.active, 0);
}

TEST(TimeStamp, TwoDigitFieldsInBracketsWithOneBlank) {
  FakeClock clock;
  clock.SetLocalTime({7, 5, 9});
  EXPECT_EQ(TimeStampPrefix(clock), "[07:05:09] ");
  clock.SetLocalTime({23, 59, 0});
  EXPECT_EQ(TimeStampPrefix(clock), "[23:59:00] ");
}

TEST(FakeClock, PausesAdvanceTimeAndTicksWrap) {
  FakeClock clock;
  clock.SetTick(0xFFFFFFF0u);
  clock.PauseMs(0x20);
  EXPECT_EQ(clock.TickMs(), 0x10u);
  EXPECT_EQ(clock.PausedMs(), 0x20u);
}

}  // namespace
}  // namespace vask
