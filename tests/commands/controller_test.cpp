/*
 * Sends requests straight to HandleControllerCommand on a simulated gateway and checks the exact
 * reply, the commands that reached a module and the state left behind. AdmittedClient does the
 * setup: it connects a client, opens COM1 so that the slots are scanned, then clears the recorded
 * exchanges so that a test sees just its own. The TEST_F tests inherit that setup with two
 * modules, while the plain TEST ones build it themselves for another configuration, a second
 * client or a fresh gateway per case.
 */
#include <gtest/gtest.h>

#include "commands/controller.h"
#include "ports/com_ports.h"
#include "slots/slot_scan.h"
#include "tests/support/test_gateway.h"

namespace vask {
namespace {

// Slot 1: id 17; slot 3: id 22, answering a few forwarded commands; the other slots are empty.
sim::SimConfig TwoModules() {
  sim::SimConfig config;
  config.slots[1] = test::ModuleOf("QX217", "A2.04");
  sim::SimModule m = test::ModuleOf("QY422", "B1.07");
  // The keys are commands as the module gets them, with address 01 already turned into 00: request
  // $012 is looked up as $002. The replies carry no CR; the gateway adds it.
  m.replies = {{"$002", "!00OK"}, {"#00ABC", ">+01.00"}};
  m.results = {{"#00FAIL", bus_result::kNoReply}};
  m.other = "!00ANY";
  config.slots[3] = m;
  return config;
}

// A port-10000 client admitted with COM1 open, so the slots have been scanned.
struct AdmittedClient {
  explicit AdmittedClient(sim::SimConfig config = TwoModules()) : t(std::move(config)) {
    client = t.Connect(t.state.com1Client, kBackplaneTcpPort);
    t.state.com1ClientAddress = "192.168.0.7";
    OpenComPort(t.gateway, kBackplaneService.stateIndex);
    t.bus.ClearExchanges();
  }

  // What the client receives for one request.
  std::string Ask(std::string_view request) {
    HandleControllerCommand(t.gateway, t.state.com1Client, request);
    return client.ReadAvailable();
  }
  // With nothing recorded this returns a blank exchange, so a comparison fails in the test instead
  // of back() being called on an empty vector, which is undefined.
  test::RecordedExchange LastExchange() const {
    const auto exchanges = t.bus.Exchanges();
    return exchanges.empty() ? test::RecordedExchange{} : exchanges.back();
  }

  test::TestGateway t;
  test::ClientEnd client;
};

// googletest builds a new fixture for each TEST_F, so slot choices and table edits do not carry
// over between tests.
class ControllerTest : public ::testing::Test, protected AdmittedClient {};

using Case = test::ReplyCase;

TEST_F(ControllerTest, RequestsAnsweredWithoutChangingAnything) {
  // The cases share one client, so an accepted $01Z3 in this list would make the last two be
  // forwarded instead of refused. Slot digits are tried just outside 0 to 7, '/' being the
  // character before '0'. \377 is octal because a hex escape would swallow the F after it. The
  // $01T2 reply has one character per slot: F0F0FFFF shows modules in slots 1 and 3.
  for (const Case& c : {
           Case{"", ""},
           {"$0", "?01100\r"},
           {"#0", "?01100\r"},
           {"#02", "?01101\r"},
           {"X01", "?01102\r"},
           {"X02", "?01101\r"},
           {"~*1", "?01101\r"},
           {"$01M", "!01Xelvor7120\r"},
           {"$01M ", "?01103\r"},
           {"$01F", "!01A5.01\r"},
           {"$01F0", "?01104\r"},
           {"$01O", "!011\r"},
           {"$01O0", "?01108\r"},
           {"$01P", "!010\r"},
           {"$01P0", "?01108\r"},
           {"$01T", "!01FF17FF22\r"},
           {"$01T1", "!01FFFFFFFF\r"},
           {"$01T1 ", "?01105\r"},
           {"$01T2", ">F0F0FFFF\r"},
           {"$01T2 ", "?01106\r"},
           {"$01T3", "?01107\r"},
           {"$01S1N", "!01QX217\r"},
           {"$01S1F", "!01A2.04\r"},
           {"$01S3N and more", "!01QY422\r"},
           {"$01S2N", "?01111\r"},
           {"$01S2F", "?01110\r"},
           {"$01S3X", "!01AAAAA\r"},
           {"$01S", "!01AAAAA\r"},
           {"$01S9N", "?01111\r"},
           {"$01S/F", "?01110\r"},
           {"$01S\377F", "?01110\r"},
           {"$01Z", "?01108\r"},
           {"$01Z12", "?01108\r"},
           {"$01Z8", "?01108\r"},
           {"$01Z/", "?01108\r"},
           {"$01E", "?01109\r"},
           {"$01E0", "?01109\r"},
           {"$01E013", "?01109\r"},
           {"$01Q", "?01109\r"},
           {"$01Q000", "?01109\r"},
           {"$012", "?01112\r"},  // no slot selected yet
           {"$01", "?01112\r"},
       }) {
    EXPECT_EQ(Ask(c.request), c.reply) << '"' << c.request << '"';
  }
  EXPECT_TRUE(t.bus.Exchanges().empty());
  EXPECT_EQ(t.selection.DisplaySlot(), -1);
  EXPECT_EQ(t.selection.CurrentSlot(), 0);
  EXPECT_EQ(t.bus.SelectedSlot(), 0) << "the client's slot, selected again by the scan";
  EXPECT_EQ(t.selection.PlatformSlot(), 0);
  EXPECT_EQ(t.state.com1Client.active, 1);
  EXPECT_FALSE(t.app.ExitRequested());
}

TEST_F(ControllerTest, Com1StateAsA32BitHexWord) {
  for (const auto& [state, reply] :
       {std::pair{COM_OPENED, "!011\r"}, {COM_CLOSED, "!010\r"}, {COM_OCCUPIED, "!01FFFFFFFF\r"}}) {
    t.state.comState[kBackplaneService.stateIndex] = state;
    EXPECT_EQ(Ask("$01O"), reply);
  }
}

TEST_F(ControllerTest, SlotSelectionReachesThePlatform) {
  EXPECT_EQ(Ask("$01Z3"), "!01\r");
  EXPECT_EQ(t.selection.CurrentSlot(), 3);
  EXPECT_EQ(t.selection.DisplaySlot(), 3);
  EXPECT_EQ(t.bus.SelectedSlot(), 3);
}

TEST_F(ControllerTest, ForwardedToTheSelectedModuleWithAddressZeroZero) {
  struct Forward {
    const char* request;
    const char* sent;
    const char* reply;
  };
  ASSERT_EQ(Ask("$01Z3"), "!01\r");
  // The two address digits after the first character change and nothing else: %0112345678 goes out
  // as %0012345678, and ~**, which has no address, as it is. The module's reply comes back with
  // its 00 untouched; no reply at all becomes ?01113.
  for (const Forward& f : {
           Forward{"#01ABC", "#00ABC", ">+01.00\r"},
           {"$012", "$002", "!00OK\r"},
           {"$01", "$00", "!00ANY\r"},
           {"~**", "~**", "!00ANY\r"},
           {"~01XY", "~00XY", "!00ANY\r"},
           {"%0112345678", "%0012345678", "!00ANY\r"},
           {"@01DI", "@00DI", "!00ANY\r"},
           {"#01FAIL", "#00FAIL", "?01113\r"},
       }) {
    EXPECT_EQ(Ask(f.request), f.reply) << f.request;
    const test::RecordedExchange e = LastExchange();
    EXPECT_EQ(e.command, f.sent);
    EXPECT_EQ(e.port, 1);
    EXPECT_EQ(e.slot, 3);
    EXPECT_EQ(e.timeoutMs, 100);
    EXPECT_EQ(e.option, 0);
  }
}

TEST_F(ControllerTest, ModuleCommandsGoToTheLastSelectedSlotWithoutAnyTest) {
  // The scan selected the client's slot again, 0 before any choice, and it is empty.
  EXPECT_EQ(Ask("~**"), "?01113\r");
  EXPECT_EQ(Ask("#01ABC"), "?01113\r");
  EXPECT_EQ(LastExchange().slot, 0);
  EXPECT_EQ(LastExchange().command, "#00ABC");
}

// Each admission scans the slots: the client's choice must still be what its commands reach.
TEST_F(ControllerTest, TheChosenSlotIsStillReachedAfterTheNextScan) {
  ASSERT_EQ(Ask("$01Z3"), "!01\r");
  EXPECT_EQ(Ask("$012"), "!00OK\r");
  ScanSlots(t.slots);
  EXPECT_EQ(Ask("$012"), "!00OK\r");
  EXPECT_EQ(LastExchange().slot, 3);
  EXPECT_EQ(t.selection.DisplaySlot(), 3);
}

TEST_F(ControllerTest, DollarCommandsAreRefusedWhileTheSelectedSlotHasNoModule) {
  // Selecting tests the digit, not the slot: an empty slot is accepted, and the refusal comes with
  // the next $ command, before anything is sent.
  EXPECT_EQ(Ask("$01Z2"), "!01\r");
  EXPECT_EQ(Ask("$012"), "?01112\r");
  EXPECT_TRUE(t.bus.Exchanges().empty());
  EXPECT_EQ(Ask("#01ABC"), "?01113\r") << "module commands are forwarded all the same";
}

TEST_F(ControllerTest, BadSlotDigitSelectsNothing) {
  ASSERT_EQ(Ask("$01Z3"), "!01\r");
  EXPECT_EQ(Ask("$01Z8"), "?01108\r");
  // 0xB3 is '3' (0x33) with the top bit set, and negative where char is signed, so it must be
  // rejected rather than reduced to slot 3.
  EXPECT_EQ(Ask("$01Z\xb3"), "?01108\r");
  EXPECT_EQ(t.selection.CurrentSlot(), 3);
  EXPECT_EQ(t.selection.DisplaySlot(), 3);
  EXPECT_EQ(t.bus.SelectedSlot(), 3);
}

TEST_F(ControllerTest, SlotHiddenWhileAutoConfigIsOnStaysHiddenUntilReadAgain) {
  t.table.configState.fill(kConfigStartup);
  t.table.autoConfigEnabled = 1;
  EXPECT_EQ(Ask("$01T"), "!01FF17FFFF\r") << "id 17 is listed whatever AutoConfig says";
  t.table.autoConfigEnabled = 0;
  EXPECT_EQ(Ask("$01T"), "!01FF17FFFF\r");
  // Listing the slots overwrote id 22 with 255 in the table itself. That is why turning AutoConfig
  // off, or marking the slots done, does not bring the module back: its name has to be read again.
  EXPECT_EQ(t.table.moduleId[3], 255);
  t.table.configState.fill(kConfigDone);
  EXPECT_EQ(Ask("$01T"), "!01FF17FFFF\r");

  ReadModuleName(t.slots, 3);
  EXPECT_EQ(Ask("$01T"), "!01FF17FF22\r");
}

TEST_F(ControllerTest, SlotListsPrintIdsInAtLeastTwoDigits) {
  // $01T prints slots 0 to 3 and $01T1 slots 4 to 7, in decimal and without separators: 5, 123,
  // 254, 17 become 05 123 254 17. Id 0 prints as FF, like an empty slot, so 1, 99, 100, 0 become
  // 01 99 100 FF.
  t.table.moduleId = {5, 123, 254, 17, 1, 99, 100, 0};
  EXPECT_EQ(Ask("$01T"), "!010512325417\r");
  EXPECT_EQ(Ask("$01T1"), "!010199100FF\r");
}

TEST(ControllerLists, NoModuleAnsweringListsNone) {
  AdmittedClient c(sim::SimConfig{});
  EXPECT_EQ(c.Ask("$01T2"), ">FFFFFFFF\r");
  EXPECT_EQ(c.Ask("$01T"), "!01FFFFFFFF\r");
  EXPECT_EQ(c.Ask("$01T1"), "!01FFFFFFFF\r");
}

TEST(ControllerLists, SlotStatesEndAtTheFirstSlotNeverQueried) {
  sim::SimConfig held = TwoModules();
  held.backplaneOpenResult = bus_result::kOpenFailed;  // no COM1, so no scan
  AdmittedClient c(held);
  EXPECT_EQ(c.Ask("$01O"), "!01FFFFFFFF\r");
  // Without a scan no slot has a state yet, so the list stops at slot 0 and leaves just > and CR.
  // After a scan that finds no module it holds eight F's instead.
  EXPECT_EQ(c.Ask("$01T2"), ">\r") << "no NUL byte goes on the wire";
}

TEST(ControllerExit, AnswersThenClosesTheNamedClientAndEndsTheApplication) {
  struct ExitCase {
    const char* request;
    bool closesCom1;
    bool closesCom3;
  };
  // The second character after E names the client, 1 for COM1 and 3 for COM3, and the first does
  // not decide: X3 closes COM3, while 1A closes neither. The application ends in all four cases.
  for (const ExitCase e : {ExitCase{"$01E01", true, false},
                           {"$01E00", false, false},
                           {"$01EX3", false, true},
                           {"$01E1A", false, false}}) {
    AdmittedClient c;
    test::ClientEnd com3 = c.t.Connect(c.t.state.com3Client, kSerialTcpPort);
    OpenComPort(c.t.gateway, kSerialService.stateIndex);
    const SocketHandle socket1 = c.t.state.com1Client.socketHandle;
    const SocketHandle socket3 = c.t.state.com3Client.socketHandle;

    // The answer arrives, so it left before the connection closed.
    EXPECT_EQ(c.Ask(e.request), "!01\r") << e.request;
    EXPECT_EQ(c.t.clock.PausedMs(), 200u);
    EXPECT_TRUE(c.t.app.ExitRequested());
    EXPECT_EQ(c.t.app.ExitCode(), 0);
    // The whole list is compared, so closing one socket too many fails the test just as missing
    // one does.
    std::vector<SocketHandle> closed;
    if (e.closesCom1) closed.push_back(socket1);
    if (e.closesCom3) closed.push_back(socket3);
    EXPECT_EQ(c.t.sockets.Closed(), closed) << e.request;
    EXPECT_EQ(c.t.state.comState[kBackplaneService.stateIndex],
              e.closesCom1 ? COM_CLOSED : COM_OPENED);
    EXPECT_EQ(c.t.state.comState[kSerialService.stateIndex],
              e.closesCom3 ? COM_CLOSED : COM_OPENED);
    EXPECT_EQ(c.client.PeerClosed(), e.closesCom1);
    EXPECT_EQ(com3.PeerClosed(), e.closesCom3);
  }
}

TEST(ControllerQuit, ClosesPortsListenerAndClientAndStopsTheWorkerOnly) {
  AdmittedClient c;
  GatewayState& state = c.t.state;
  test::ClientEnd com3 = c.t.Connect(state.com3Client, kSerialTcpPort);
  OpenComPort(c.t.gateway, kSerialService.stateIndex);
  test::ClientEnd listener = c.t.Connect(state.listenerTable[0], kBackplaneTcpPort);
  // Three are counted though just entry 0 is set up here, so the later value 2 shows that closing
  // an entry takes one off the count rather than resetting it.
  state.listenerCount = 3;
  state.clientSeen = 1;
  const SocketHandle listenerSocket = state.listenerTable[0].socketHandle;
  const SocketHandle clientSocket = state.com1Client.socketHandle;

  EXPECT_EQ(c.Ask("$01Q00"), "!01\r");
  EXPECT_EQ(c.t.clock.PausedMs(), 200u);
  EXPECT_EQ(state.clientSeen, 0);
  EXPECT_EQ(state.comState[kBackplaneService.stateIndex], COM_CLOSED);
  EXPECT_EQ(state.comState[kSerialService.stateIndex], COM_CLOSED);
  EXPECT_FALSE(c.t.bus.IsOpen(1));
  EXPECT_FALSE(c.t.bus.IsOpen(3));
  // COM1 and COM3 first; the listener entry and the client then close COM1 again.
  EXPECT_EQ(c.t.bus.Closes(), (std::vector<ComPort>{1, 3, 1, 1}));
  EXPECT_EQ(state.workerSleepMs, 100);
  // The listener entry goes before the client, and the COM3 client's socket is absent although its
  // port was closed.
  EXPECT_EQ(c.t.sockets.Closed(), (std::vector<SocketHandle>{listenerSocket, clientSocket}));
  EXPECT_EQ(state.listenerTable[0].active, 0);
  EXPECT_EQ(state.listenerCount, 2);
  EXPECT_EQ(state.com1Client.active, 0);
  EXPECT_EQ(state.com3Client.active, 1) << "only COM3 itself is closed";
  const std::vector<std::string> log = test::NewLogLines(c.t);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "[12:00:00] Socket " + std::to_string(clientSocket) + " and COM1 closed.");
  EXPECT_EQ(state.quitRequested, 1);
  EXPECT_FALSE(c.t.app.ExitRequested()) << "the dialog stays";
}

}  // namespace
}  // namespace vask
