#include <gtest/gtest.h>

#include "state/gateway_state.h"
#include "state/service_ports.h"
#include "state/time_stamp.h"
#include "tests/support/fake_clock.h"

namespace vask {
namespace {

TEST(GatewayState, ResetKeepsOnlyTheTcpPort) {
  PortRecord r;
  r = {123, -1, 2, kSerialTcpPort, 4000, 9, 1};
  ResetPortRecord(r);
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
