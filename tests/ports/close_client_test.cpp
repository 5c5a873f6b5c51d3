/*
 * Connects clients through the fixture, closes their records with CloseClient and checks what is
 * left: log text, COM port state, worker pace, closed sockets and record fields. The client form
 * is tried on the COM1, COM3 and port 10002 records, the listener form on an entry of
 * listenerTable. Admission writes log lines of its own, so tests that compare the closing text
 * first drain the log with NewLogLines. The recorded socket layer shows which handles were closed,
 * and the client's end shows that the connection really ended.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "ports/close_client.h"
#include "tests/ports/ports_fixture.h"

namespace vask {
namespace {

using test::kCom1Side;
using test::kCom3Side;
using test::PortsGateway;
using test::Side;

// The socket number is known only at run time, so the expected line is built from it. The format
// may take just this one argument, and anything beyond 127 characters would be cut.
std::string Text(const char* format, SocketHandle socket) {
  std::array<char, 128> text{};
  std::snprintf(text.data(), text.size(), format, socket);
  return text.data();
}

// Of the six reasons, only kIdle changes the wording; the other five share one text that differs
// just by COM number.
TEST(CloseClient, ClosesComPortSocketAndRecordWithTheClosingText) {
  struct Case {
    Side side;
    CloseReason reason;
    const char* text;
  };
  const Case cases[] = {
      {kCom1Side, CloseReason::kPeerClosed, "[09:05:03] Socket %d and COM1 closed."},
      {kCom1Side, CloseReason::kIdle,
       "[09:05:03] Socket %d,COM1 closed.Client no operation over 30 seconds."},
      {kCom1Side, CloseReason::kShutdown, "[09:05:03] Socket %d and COM1 closed."},
      {kCom3Side, CloseReason::kReceiveFailed, "[09:05:03] Socket %d and COM3 closed."},
      {kCom3Side, CloseReason::kExit, "[09:05:03] Socket %d and COM3 closed."},
      {kCom3Side, CloseReason::kQuit, "[09:05:03] Socket %d and COM3 closed."},
      {kCom3Side, CloseReason::kIdle,
       "[09:05:03] Socket %d,COM3 closed.Client no operation over 30 seconds."},
  };
  for (const Case& c : cases) {
    PortsGateway p;
    test::ClientEnd client = p.Admit(c.side);
    // Kept before the close, which sets the record's handle to kNoSocket; the text and the list of
    // closed sockets are compared with it afterwards.
    const SocketHandle socket = p.Record(c.side).socketHandle;
    test::NewLogLines(p.t);  // the admission's
    CloseClient(p.t.gateway, CloseForm::kClient, p.Record(c.side), c.reason);

    EXPECT_EQ(test::NewLogLines(p.t), std::vector{Text(c.text, socket)});
    EXPECT_EQ(p.ComState(c.side), COM_CLOSED);
    EXPECT_FALSE(p.t.bus.IsOpen(c.side.comNumber));
    // Admission had brought the sleep down to 1. With this port closed and the other never opened,
    // it must return to 100.
    EXPECT_EQ(p.t.state.workerSleepMs, 100);
    EXPECT_EQ(p.t.sockets.Closed(), std::vector<SocketHandle>{socket});
    EXPECT_TRUE(client.PeerClosed());
    const PortRecord& record = p.Record(c.side);
    EXPECT_EQ(record.active, 0);
    EXPECT_EQ(record.socketHandle, kNoSocket);
    EXPECT_EQ(record.tcpPort, c.side.tcpPort) << "a closed record still knows its port";
  }
}

// The other worker may be given the closed socket's number for its next client at once: by
// then this record must no longer claim it (the exchange watch names a socket's port by it).
TEST(CloseClient, TheRecordLetsGoOfItsSocketBeforeTheSocketIsClosed) {
  for (const Side& side : {kCom1Side, kCom3Side}) {
    PortsGateway p;
    test::ClientEnd client = p.Admit(side);
    const PortRecord& record = p.Record(side);
    // Starts as true so that the test also fails if the hook never runs.
    bool claimedWhileClosed = true;
    // Runs inside the socket layer's close and reads the live record, so it sees the order of the
    // two steps, which the final state can't show.
    p.t.sockets.beforeClose = [&](SocketHandle) {
      claimedWhileClosed = record.active != 0 || record.socketHandle != kNoSocket;
    };
    CloseClient(p.t.gateway, CloseForm::kClient, p.Record(side), CloseReason::kPeerClosed);
    EXPECT_FALSE(claimedWhileClosed) << side.tcpPort;
    EXPECT_TRUE(client.PeerClosed());
  }
}

// The second admission uses the record just as the close left it, with no ResetPortRecord between.
TEST(CloseClient, ClosedRecordTakesANewClientAndItsComPortOpensAgain) {
  PortsGateway p;
  p.Admit(kCom1Side);
  CloseClient(p.t.gateway, CloseForm::kClient, p.t.state.com1Client, CloseReason::kPeerClosed);
  test::ClientEnd next = p.Admit(kCom1Side);
  EXPECT_EQ(p.ComState(kCom1Side), COM_OPENED);
  EXPECT_TRUE(p.t.bus.IsOpen(1));
  EXPECT_EQ(p.t.state.com1Client.active, 1);
}

TEST(CloseClient, ClosingTwiceClosesTheComPortAgainButNeverTheSocket) {
  PortsGateway p;
  p.Admit(kCom1Side);
  const SocketHandle socket = p.t.state.com1Client.socketHandle;
  CloseClient(p.t.gateway, CloseForm::kClient, p.t.state.com1Client, CloseReason::kPeerClosed);
  p.t.state.comState[kBackplaneService.stateIndex] =
      COM_OPENED;  // as if reopened meanwhile: the second close must close it
  test::NewLogLines(p.t);
  CloseClient(p.t.gateway, CloseForm::kClient, p.t.state.com1Client, CloseReason::kPeerClosed);

  // The first close emptied the handle, so the second prints -1, while the list of closed sockets
  // still holds the one real number.
  EXPECT_EQ(test::NewLogLines(p.t),
            std::vector<std::string>{"[09:05:03] Socket -1 and COM1 closed."});
  EXPECT_EQ(p.ComState(kCom1Side), COM_CLOSED);
  EXPECT_EQ(p.t.sockets.Closed(), std::vector<SocketHandle>{socket});
}

// Both COM ports are opened first, so that a close reaching the wrong one would show.
TEST(CloseClient, Port10002ClientTouchesNothing) {
  PortsGateway p;
  p.Admit(kCom1Side);
  p.Admit(kCom3Side);
  test::NewLogLines(p.t);
  CloseClient(p.t.gateway, CloseForm::kClient, p.t.state.port10002Client, CloseReason::kPeerClosed);

  EXPECT_EQ(p.ComState(kCom1Side), COM_OPENED);
  EXPECT_EQ(p.ComState(kCom3Side), COM_OPENED);
  EXPECT_EQ(p.t.state.comState[kIdleService.stateIndex], COM_CLOSED);
  EXPECT_TRUE(p.t.bus.IsOpen(1));
  EXPECT_TRUE(p.t.bus.IsOpen(3));
  EXPECT_TRUE(test::NewLogLines(p.t).empty());
  EXPECT_TRUE(p.t.sockets.Closed().empty());
  EXPECT_EQ(p.t.state.port10002Client.socketHandle, kNoSocket);
  EXPECT_EQ(p.t.state.port10002Client.active, 0);
}

// Counts the releases of the socket layer.
class CountingSocketLayer : public test::RecordingSocketLayer {
 public:
  // Doesn't call the base class, so a test can see repeated releases as a plain number.
  void Cleanup() override { ++cleanups; }
  int cleanups = 0;
};

// Listener entry 1 holds a socket; the gateway's socket layer counts its releases.
struct ListenerGateway : PortsGateway {
  // The order of these members matters: the gateway needs the socket layer, the connection fills
  // the entry, and only then can the handle be copied from it.
  CountingSocketLayer sockets;
  Gateway gateway{t.state, t.slots, t.bus, t.clock, sockets, t.app};
  PortRecord& entry = t.state.listenerTable[1];
  test::ClientEnd peer = t.Connect(entry, 10002);
  SocketHandle socket = entry.socketHandle;
};

TEST(CloseClient, ListenerFormEmptiesTheEntryAndCountsItOff) {
  ListenerGateway l;
  // Set by hand: going from 3 to 2 shows that one entry is counted off, not the whole count
  // cleared.
  l.t.state.listenerCount = 3;
  CloseClient(l.gateway, CloseForm::kListener, l.entry, CloseReason::kPeerClosed);
  EXPECT_EQ(l.t.state.listenerCount, 2);
  EXPECT_EQ(l.entry.active, 0);
  EXPECT_EQ(l.entry.socketHandle, kNoSocket);
  EXPECT_EQ(l.entry.tcpPort, 10002);
  EXPECT_EQ(l.sockets.Closed(), std::vector<SocketHandle>{l.socket});
  EXPECT_EQ(l.sockets.cleanups, 0);
}

TEST(CloseClient, ListenerFormWithNoListenerCountedReleasesTheSocketLayer) {
  ListenerGateway l;
  // A value other than zero, so that clearing the entry would be noticed.
  l.entry.tableIndex = 1;
  CloseClient(l.gateway, CloseForm::kListener, l.entry, CloseReason::kPeerClosed);
  EXPECT_EQ(l.sockets.cleanups, 1);
  EXPECT_EQ(l.t.state.listenerCount, 0);
  EXPECT_EQ(l.entry.active, 1) << "the entry is left as it was";
  EXPECT_EQ(l.entry.tableIndex, 1);
  EXPECT_EQ(l.entry.tcpPort, 10002);
  EXPECT_EQ(l.entry.socketHandle, kNoSocket) << "but it no longer names the closed handle";

  // The entry is still active but its handle is empty: a second close releases the layer again,
  // yet the socket stays listed once.
  CloseClient(l.gateway, CloseForm::kListener, l.entry, CloseReason::kPeerClosed);
  EXPECT_EQ(l.sockets.cleanups, 2);
  EXPECT_EQ(l.sockets.Closed(), std::vector<SocketHandle>{l.socket});
}

}  // namespace
}  // namespace vask
