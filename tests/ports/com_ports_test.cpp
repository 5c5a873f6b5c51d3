/*
 * Checks how admission opens a COM port, how CloseComPort picks the port to close, and how the
 * port states set the worker's sleep. Admit connects a client, stores its address and then calls
 * OpenComPort, so the log can name both address and socket. HoldElsewhere changes only the
 * simulated library's answer, not comState, which lets a test separate what the gateway remembers
 * from what the library would say. Tests that need indexes or states no admission gives call the
 * functions directly.
 */
#include <gtest/gtest.h>

#include "ports/com_ports.h"
#include "tests/ports/ports_fixture.h"

namespace vask {
namespace {

using test::kCom1Side;
using test::kCom3Side;
using test::PortsGateway;
using test::Side;

std::string SocketText(SocketHandle socket) {
  return " socket " + std::to_string(socket) + ".";
}

// Each admission logs the opened port first and the accepted client second. The two addresses
// differ, so a line built from the other side's client would fail.
TEST(OpenComPort, OpenedPortReportsTheClientJustAdmitted) {
  PortsGateway p;
  p.Admit(kCom1Side, "192.168.0.7");
  p.Admit(kCom3Side, "10.1.2.3");
  EXPECT_EQ(
      test::NewLogLines(p.t),
      (std::vector<std::string>{
          "[09:05:03] COM1 is opened successfully",
          "...Server 10000 accept IP 192.168.0.7" + SocketText(p.t.state.com1Client.socketHandle),
          "[09:05:03] COM3 is opened successfully",
          "...Server 10003 accept IP 10.1.2.3" + SocketText(p.t.state.com3Client.socketHandle),
      }));
  for (const Side& side : {kCom1Side, kCom3Side}) {
    EXPECT_EQ(p.ComState(side), COM_OPENED);
    EXPECT_TRUE(p.t.bus.IsOpen(side.comNumber));
    EXPECT_EQ(p.t.bus.LineSpeed(side.comNumber), kComBaud);
  }
  EXPECT_EQ(p.t.state.backplanePort, 1);
  EXPECT_EQ(p.t.state.serialPort, 3);
  EXPECT_EQ(p.t.state.workerSleepMs, 1);
  EXPECT_TRUE(p.t.sockets.Sends().empty()) << "the admission notice is the caller's";
}

// COM3 goes first, while nothing has been scanned yet; the module the fixture put in slot 1 is
// found only once COM1 opens.
TEST(OpenComPort, OnlyCom1IsFollowedByASlotScan) {
  PortsGateway p;
  p.Admit(kCom3Side);
  EXPECT_TRUE(p.t.bus.Exchanges().empty());
  EXPECT_EQ(p.t.table.slotState[1], '\0');

  p.Admit(kCom1Side);
  EXPECT_EQ(p.t.table.slotState[1], kSlotAnswered);
  EXPECT_EQ(p.t.table.moduleName[1].Get(), "QX217");
  EXPECT_EQ(p.t.table.moduleId[0], 255);
}

// The detail lines differ by more than the number: COM3's ends in "port", COM1's doesn't.
TEST(OpenComPort, PortHeldElsewhereIsReportedOccupied) {
  struct Case {
    Side side;
    const char* status;
    const char* detail;
  };
  const Case cases[] = {
      {kCom1Side, "[09:05:03] COM1 is occupied by another application,",
       "...please close the application which occuping the COM1."},
      {kCom3Side, "[09:05:03] COM3 is occupied by another application,",
       "...please close the application which occuping the COM3 port."},
  };
  for (const Case& c : cases) {
    PortsGateway p;
    p.HoldElsewhere(c.side, true);
    p.Admit(c.side);
    EXPECT_EQ(p.ComState(c.side), COM_OCCUPIED) << c.status;
    EXPECT_EQ(test::NewLogLines(p.t), (std::vector<std::string>{c.status, c.detail}));
    EXPECT_EQ(p.t.state.workerSleepMs, 100) << "none open, the other closed";
    EXPECT_TRUE(p.t.bus.Exchanges().empty()) << "no scan without COM1";
    EXPECT_TRUE(p.t.sockets.Sends().empty()) << "!01F is the caller's";
    EXPECT_EQ(p.Record(c.side).active, 1) << "the client stays admitted";
  }
}

TEST(OpenComPort, OccupiedPortIsTriedAgainAtTheNextAdmission) {
  PortsGateway p;
  p.HoldElsewhere(kCom1Side, true);
  p.Admit(kCom1Side);
  EXPECT_EQ(p.ComState(kCom1Side), COM_OCCUPIED);
  EXPECT_EQ(p.t.state.backplanePort, 1) << "set before the attempt, kept after its failure";

  // The state is still occupied when the next client comes: that alone must cause the retry.
  p.HoldElsewhere(kCom1Side, false);
  // Frees the record for the next client but leaves comState at COM_OCCUPIED, the state the retry
  // has to start from.
  ResetPortRecord(p.Record(kCom1Side));
  p.Admit(kCom1Side);
  EXPECT_EQ(p.ComState(kCom1Side), COM_OPENED);
  EXPECT_TRUE(p.t.bus.IsOpen(1));
  EXPECT_EQ(p.t.table.slotState[1], kSlotAnswered);
  EXPECT_EQ(p.t.state.workerSleepMs, 1);
}

TEST(OpenComPort, OpenPortCountsAsOpenedWithoutAskingAgainAndIsScanned) {
  PortsGateway p;
  p.Admit(kCom1Side);
  p.HoldElsewhere(kCom1Side, true);  // asking the library now would fail
  // Drops the first scan's exchanges, so that whatever is found below comes from the second
  // admission.
  p.t.bus.ClearExchanges();
  ResetPortRecord(p.Record(kCom1Side));
  p.Admit(kCom1Side);
  EXPECT_EQ(p.ComState(kCom1Side), COM_OPENED);
  EXPECT_FALSE(p.t.bus.Exchanges().empty()) << "the slots are scanned again";
}

TEST(OpenComPort, OtherSlotsOpenNothing) {
  // The index that no port has, port 10002's, and two outside the table.
  for (const std::uint8_t index : std::array<std::uint8_t, 4>{1, 2, 4, 255}) {
    PortsGateway p;
    // Called without Admit, since these indexes have no client side with a COM port to go through.
    OpenComPort(p.t.gateway, PortStateIndex{index});
    for (const auto& state : p.t.state.comState) EXPECT_EQ(state, COM_CLOSED);
    EXPECT_EQ(p.t.state.backplanePort, 0) << int{index};
    EXPECT_FALSE(p.t.bus.IsOpen(1));
    EXPECT_FALSE(p.t.bus.IsOpen(3));
    EXPECT_TRUE(test::NewLogLines(p.t).empty());
  }
}

// One open port is enough for a sleep of 1, two closed ones give 100, and any other mix keeps the
// value. For occupied with closed the value before is 1, because starting from 100 could not tell
// "kept" from "set to 100".
TEST(PaceRule, FollowsTheOpenPorts) {
  struct Case {
    std::int32_t com1, com3, before, after;
  };
  const Case cases[] = {
      {COM_OPENED, COM_CLOSED, 100, 1},       {COM_CLOSED, COM_OPENED, 100, 1},
      {COM_OCCUPIED, COM_OPENED, 100, 1},     {COM_CLOSED, COM_CLOSED, 1, 100},
      {COM_OCCUPIED, COM_CLOSED, 1, 1},       {COM_CLOSED, COM_OCCUPIED, 1, 1},
      {COM_OCCUPIED, COM_OCCUPIED, 100, 100},
  };
  for (const Case& c : cases) {
    // A bare state is enough: the rule gets nothing else, so no gateway or bus is set up.
    GatewayState state;
    state.comState[kBackplaneService.stateIndex] = c.com1;
    state.comState[kSerialService.stateIndex] = c.com3;
    state.workerSleepMs = c.before;
    ApplyPaceRule(state);
    EXPECT_EQ(state.workerSleepMs, c.after) << c.com1 << "/" << c.com3 << " from " << c.before;
  }
}

// CloseComPort applies the pace rule itself: after COM1 closes, COM3 still holds the sleep at 1,
// and only the second close lifts it to 100.
TEST(PaceRule, ClosingOneOfTwoOpenPortsKeepsTheFastPace) {
  PortsGateway p;
  p.Admit(kCom1Side);
  p.Admit(kCom3Side);
  CloseComPort(p.t.gateway, 1);
  EXPECT_EQ(p.t.state.workerSleepMs, 1);
  CloseComPort(p.t.gateway, 3);
  EXPECT_EQ(p.t.state.workerSleepMs, 100);
  EXPECT_FALSE(p.t.bus.IsOpen(1));
  EXPECT_FALSE(p.t.bus.IsOpen(3));
}

// The number isn't the index: 0 and 1 select entry 0, 2 and 5 entry 2, and 3 entry 3. 257 must
// select none; cut to eight bits it would become 1 and close entry 0.
TEST(CloseComPort, ClosesTheEntryItsNumberSelects) {
  struct Case {
    int comNumber;
    int closedIndex;  // -1: none
  };
  for (const Case c : {Case{0, 0}, {1, 0}, {2, 2}, {5, 2}, {3, 3}, {4, -1}, {6, -1}, {257, -1}}) {
    PortsGateway p;
    // All entries are marked open by hand, so the loop below catches both a missing close and one
    // that hits a neighbour.
    for (auto& state : p.t.state.comState) state = COM_OPENED;
    CloseComPort(p.t.gateway, c.comNumber);
    for (std::uint8_t i = 0; i < kPortStateCount; ++i) {
      EXPECT_EQ(p.t.state.comState[PortStateIndex{i}], i == c.closedIndex ? COM_CLOSED : COM_OPENED)
          << "COM" << c.comNumber << " index " << int{i};
    }
  }
}

}  // namespace
}  // namespace vask
