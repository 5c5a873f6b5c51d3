// The status dialog's start-up, refresh, log, Hide and Show, Clear and Exit, on the fake
// window system over a gateway of doubles.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "ports/com_ports.h"
#include "tests/support/captured_diagnostics.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/startup_splash.h"

namespace vask::test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::EndsWith;
using testing::StartsWith;
using ui::kLogList;

// True when every element of part appears in whole, in the same order.
bool IsSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  auto at = whole.begin();
  for (const std::string& p : part) {
    at = std::find(at, whole.end(), p);
    if (at == whole.end()) return false;
    ++at;
  }
  return true;
}

TEST_F(DialogTest, StartsWithTheSplashTheListenerLinesTheTrayIconAndTheWorker) {
  Open();
  const std::vector<std::string>& calls = ws.Calls();
  // The splash is painted before the pause, and goes when the dialog first handles messages.
  EXPECT_THAT(std::vector<std::string>(calls.begin() + 1, calls.begin() + 7),
              ElementsAre("LoadBitmap 132", "CreatePopup 300x212", "Center", "SetTimer 1 1000",
                          "Update", "DrawBitmap 300x212"));
  EXPECT_EQ(ui::CStartupSplash::activeSplash, nullptr);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Destroy"), 1);
  EXPECT_EQ(events.Get().front(), "pause 4000");

  ASSERT_EQ(Log().size(), 2u);
  EXPECT_THAT(Log()[0], EndsWith("] Server port 10000 listening for COM1 ..."));
  EXPECT_THAT(Log()[1], EndsWith("] Server port 10003 listening for COM3 ..."));
  EXPECT_EQ(mirrored, Log());
  for (const std::uint8_t state : tg.table.configState) EXPECT_EQ(state, kConfigStartup);

  ASSERT_EQ(ws.TrayIcons().size(), 1u);
  EXPECT_EQ(ws.TrayIcons().begin()->first.second, 133u);
  EXPECT_EQ(ws.TrayIcons().begin()->second, "online");
  EXPECT_TRUE(dialog->TrayIcon().IconInstalled());

  // The first paint wrote the address and started the refresh.
  EXPECT_EQ(Text(ui::kLocalIpEdit), tg.state.localIpText.Get());
  EXPECT_FALSE(Text(ui::kLocalIpEdit).empty());
  EXPECT_EQ(ws.Find(window)->timers.at(ui::kRefreshTimer), 500);
  EXPECT_TRUE(ws.Find(window)->visible);
  EXPECT_TRUE(ws.Find(window)->centred);
  EXPECT_EQ(Text(ui::kTimerStatic), "Static");  // as the template has it until a refresh
}

TEST(DialogStartTest, WithoutTheSplashBitmapTheStartIsTheSameLessTheSplash) {
  DialogRig with;
  with.Open();
  DialogRig without;
  without.ws.splash.reset();
  without.Open();
  EXPECT_EQ(without.ws.WindowsCreated(), 1);  // the dialog alone
  EXPECT_EQ(ui::CStartupSplash::activeSplash, nullptr);
  ASSERT_EQ(without.Log().size(), 2u);
  const std::string address = "SetText 1000 " + without.tg.state.localIpText.Get();
  const std::vector<std::string> start = {"RunModal VASK_CE_D210",
                                          "LoadBitmap 132",
                                          "SetIcons 32 32",
                                          "Center",
                                          "Notify 0",
                                          "Append " + without.Log()[0],
                                          "Append " + without.Log()[1],
                                          "Notify 0",
                                          "Show",
                                          "Notify 0",
                                          address,
                                          "SetTimer 10 500"};
  EXPECT_EQ(without.ws.Calls(), start);
  EXPECT_EQ(without.events.Get().front(), "pause 4000");
  EXPECT_TRUE(IsSubsequence(start, with.ws.Calls()));
}

// Nothing to serve: the window stays with the two failure lines and the cause under them (said
// on standard error as the headless program says it), no worker starts, and the operator ends
// it.
TEST_F(DialogTest, NeitherServicePortListeningShowsTheCauseAndStays) {
  const UniqueFd backplane = ListenLoopback(kBackplaneTcpPort + network.portOffset);
  const UniqueFd serial = ListenLoopback(kSerialTcpPort + network.portOffset);
  const CapturedDiagnostics captured;
  Open();
  EXPECT_FALSE(tg.app.ExitRequested());
  EXPECT_TRUE(ws.Find(window)->visible);
  const std::string cause =
      "no service port can listen: port " + std::to_string(kBackplaneTcpPort + network.portOffset) +
      ": " + ErrorText(EADDRINUSE) + "; port " +
      std::to_string(kSerialTcpPort + network.portOffset) + ": " + ErrorText(EADDRINUSE);
  EXPECT_THAT(Log(), ElementsAre("Server port 10000 bind failed !",
                                 "Server port 10003 bind failed !", "[12:00:00] " + cause));
  // Standard output keeps the gateway's own texts; the cause is on standard error.
  EXPECT_THAT(mirrored,
              ElementsAre("Server port 10000 bind failed !", "Server port 10003 bind failed !"));
  EXPECT_THAT(captured.Text(), testing::HasSubstr("vask-gateway: error: " + cause));
  EXPECT_TRUE(Tick());  // the refresh runs on

  ws.Click(window, ui::kExitButton);
  EXPECT_EQ(tg.app.ExitCode(), 1);
  dialog.reset();  // joins a worker, had one started
  const std::vector<std::string> seen = events.Get();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "worker pass"), 0);
}

TEST_F(DialogTest, RefreshWritesTheControlsInTheirOrder) {
  Open();
  tg.state.comState[kBackplaneService.stateIndex] = COM_OPENED;
  tg.state.comState[kSerialService.stateIndex] = COM_OCCUPIED;
  tg.state.messageBoard.SetPortStatus("status", "detail");
  tg.selection.ChooseClientSlot(2);
  tg.table.moduleName[1].Set("QX217");
  ws.ForgetCalls();
  ASSERT_TRUE(Tick());

  // The worker's idle sweep rewrites timerText at any time: only its place is fixed.
  std::vector<testing::Matcher<const std::string&>> expected = {
      "SetText 1004 Opened",       "Append status", "Append detail", "SetText 1003 Occupied",
      StartsWith("SetText 1016 "), "Notify 0"};
  for (int slot = 0; slot < 8; ++slot) {
    expected.push_back("SetText " + std::to_string(1017 + slot) +
                       (slot == 2 ? " Change to slot 2" : " "));
    expected.push_back("SetText " + std::to_string(1005 + slot) + (slot == 1 ? " QX217" : " "));
  }
  expected.push_back("Notify 0");
  EXPECT_THAT(ws.Calls(), ElementsAreArray(expected));
}

TEST_F(DialogTest, StateTextsAndAnyOtherValueLeavesTheFieldAsItWas) {
  Open();
  struct Case {
    std::int32_t state;
    const char* text;
  };
  const Case cases[] = {{COM_OPENED, "Opened"}, {COM_CLOSED, "Closed"}, {COM_OCCUPIED, "Occupied"},
                        {2, "Occupied"},        {-2, "Occupied"},       {COM_OPENED, "Opened"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    tg.state.comState[kBackplaneService.stateIndex] = c.state;
    tg.state.comState[kSerialService.stateIndex] = c.state;
    ASSERT_TRUE(Tick());
    EXPECT_EQ(Text(ui::kCom1Edit), c.text);
    EXPECT_EQ(Text(ui::kCom3Edit), c.text);
  }
}

TEST_F(DialogTest, OneSlotMarkerForTheDisplayedSlotAndNoneAtMinusOne) {
  Open();
  for (const int displayed : {-1, 0, 5, 7, -1}) {
    SCOPED_TRACE(displayed);
    if (displayed < 0) {
      tg.selection.ClearDisplaySlot();
    } else {
      tg.selection.ChooseClientSlot(displayed);
    }
    ASSERT_TRUE(Tick());
    for (int slot = 0; slot < 8; ++slot) {
      EXPECT_EQ(Text(ui::kFirstSlotMarker + slot),
                slot == displayed ? "Change to slot " + std::to_string(slot) : "");
    }
  }
}

TEST_F(DialogTest, TheLogShowsEveryTextOnceInTheOrderWritten) {
  Open();
  MessageBoard& board = tg.state.messageBoard;
  // Two closes in one pass, and an event equal to the one before it.
  board.SetConnectionEvent("close COM1");
  board.SetConnectionEvent("close COM3");
  board.SetPortStatus("opened", "accepted");
  board.SetConnectionEvent("close COM3");
  ASSERT_TRUE(Tick());
  EXPECT_THAT(Log(), ElementsAre(testing::_, testing::_, "close COM1", "close COM3", "opened",
                                 "accepted", "close COM3"));
  ASSERT_TRUE(Tick());
  EXPECT_EQ(Log().size(), 7u);  // nothing twice
  EXPECT_EQ(mirrored, Log());
}

TEST_F(DialogTest, NothingIsLostWhileHiddenAndAnOverflowIsCounted) {
  Open();
  ws.Click(window, ui::kHideButton);
  EXPECT_FALSE(Tick());  // no refresh while hidden
  MessageBoard& board = tg.state.messageBoard;
  const std::size_t written = MessageBoard::kLogCapacity + 3;
  for (std::size_t i = 0; i < written; ++i) board.SetConnectionEvent("event " + std::to_string(i));

  // Back through the tray icon; the paint that follows restarts the refresh.
  EXPECT_EQ(dialog->OnMessage(ui::kTrayCallbackMessage, ui::kTrayMenu, ui::kMouseLeftDoubleClick),
            1);
  EXPECT_FALSE(Tick());
  ws.Paint(window);
  ASSERT_TRUE(Tick());
  const std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 2 + 1 + MessageBoard::kLogCapacity);
  EXPECT_EQ(log[2], DroppedLinesText(3));
  EXPECT_EQ(log[3], "event 3");
  EXPECT_EQ(log.back(), "event " + std::to_string(written - 1));
}

TEST_F(DialogTest, TheListKeepsItsLast100000Lines) {
  Open();
  const int total = 100'003;
  for (int written = 0; written < total;) {
    for (std::size_t i = 0; i < MessageBoard::kLogCapacity && written < total; ++i, ++written) {
      tg.state.messageBoard.SetConnectionEvent(std::to_string(written));
    }
    ASSERT_TRUE(Tick());
  }
  const std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 100'000u);
  EXPECT_EQ(log.front(), "3");  // the two listener lines and lines 0 to 2 went first
  EXPECT_EQ(log.back(), "100002");
}

TEST_F(DialogTest, ClearEmptiesTheLogLastLineFirstAndNewLinesStartAtTheTop) {
  Open();
  ws.ForgetCalls();
  EXPECT_EQ(ws.Click(window, ui::kClearButton), 1);
  EXPECT_THAT(ws.Calls(), ElementsAre("Delete 1", "Delete 0"));
  EXPECT_TRUE(Log().empty());

  ws.ForgetCalls();
  ws.Click(window, ui::kClearButton);  // an empty log: nothing to do
  EXPECT_TRUE(ws.Calls().empty());

  tg.state.messageBoard.SetConnectionEvent("after");
  ASSERT_TRUE(Tick());
  EXPECT_THAT(Log(), ElementsAre("after"));
}

TEST_F(DialogTest, HideStopsTheRefreshAndADoubleClickOnTheIconShowsTheDialog) {
  Open();
  tg.state.localIpText.Set("10.1.2.3");
  ws.ForgetCalls();
  ws.Click(window, ui::kHideButton);
  EXPECT_THAT(ws.Calls(), ElementsAre("Notify 0", "KillTimer 10", "Hide"));
  EXPECT_FALSE(ws.Find(window)->visible);
  EXPECT_EQ(ws.TrayIcons().size(), 1u);  // the icon stays

  ws.ForgetCalls();
  ws.Find(window)->texts[ui::kLocalIpEdit] = "typed over";
  EXPECT_EQ(dialog->OnMessage(ui::kTrayCallbackMessage, ui::kTrayMenu, ui::kMouseLeftDoubleClick),
            1);
  EXPECT_THAT(ws.Calls(), ElementsAre("LoadMenu 133", "Foreground", "Send 273 32771", "Notify 0",
                                      "SetText 1000 10.1.2.3", "Restore", "Foreground"));
  EXPECT_TRUE(ws.Find(window)->visible);
}

// A minimised window is no help to an operator who asked to see it.
TEST_F(DialogTest, ShowRestoresAMinimisedWindowAndBringsItForward) {
  Open();
  ws.Minimise(window);
  ws.ForgetCalls();
  EXPECT_EQ(ws.Click(window, ui::kShowCommand), 1);
  EXPECT_FALSE(ws.Find(window)->minimised);
  EXPECT_TRUE(ws.Find(window)->visible);
  EXPECT_THAT(ws.Calls(), ElementsAre(testing::_, testing::_, "Restore", "Foreground"));
}

// Hidden without a tray icon, the window could never be brought back.
TEST_F(DialogTest, HideWorksOnlyWhileTheTrayIconIsInstalled) {
  ws.trayAvailable = false;
  Open();
  EXPECT_THAT(ws.Calls(), testing::Contains("Enable 1001 0"));
  EXPECT_EQ(ws.Find(window)->disabled.count(ui::kHideButton), 1u);
  // A Hide command that comes anyway changes nothing.
  EXPECT_EQ(dialog->OnMessage(ui::kCommandMessage, ui::kHideButton, 0), 1);
  EXPECT_TRUE(ws.Find(window)->visible);
  EXPECT_EQ(ws.Find(window)->timers.count(ui::kRefreshTimer), 1u);

  // The notification area appears: the next refresh installs the icon and enables Hide.
  ws.trayAvailable = true;
  ws.ForgetCalls();
  ASSERT_TRUE(Tick());
  EXPECT_THAT(ws.Calls(), testing::Contains("Enable 1001 1"));
  EXPECT_EQ(ws.TrayIcons().size(), 1u);
  ws.Click(window, ui::kHideButton);
  EXPECT_FALSE(ws.Find(window)->visible);

  // And it goes again: Hide cannot leave the window stranded.
  ws.trayAvailable = false;
  dialog->Show();
  ASSERT_TRUE(ws.Find(window)->visible);
  ws.Click(window, ui::kHideButton);
  EXPECT_TRUE(ws.Find(window)->visible);
}

// One key in the address box must not stop service for every client; the close box stops it
// as Exit does, worker first, every closing line logged.
TEST_F(DialogTest, EnterAndEscapeDoNothingAndTheCloseBoxStopsInOrder) {
  Open();
  const UniqueFd client = ConnectLoopback(kBackplaneTcpPort + network.portOffset);
  ASSERT_EQ(ReadReply(client.Get()), "!011\r");

  ws.ForgetCalls();
  ws.PressEnter(window);
  ws.PressEscape(window);
  EXPECT_TRUE(ws.Calls().empty());
  EXPECT_FALSE(ws.Find(window)->ended);
  EXPECT_FALSE(tg.app.ExitRequested());
  EXPECT_EQ(tg.state.com1Client.active, 1);

  ws.ClickCloseBox(window);
  EXPECT_EQ(ws.Find(window)->ended, ui::kCancelCommand);
  EXPECT_FALSE(tg.app.ExitRequested());  // the run's end ends the application
  std::vector<std::string> all = events.Get();
  const auto release = std::find(all.begin(), all.end(), "release sockets");
  ASSERT_NE(release, all.end());
  EXPECT_THAT(std::vector<std::string>(release, all.end()),
              ElementsAre("release sockets", "close socket"));
  EXPECT_TRUE(WaitForPeerClose(client.Get()));
  dialog.reset();
  EXPECT_EQ(events.Get().size(), all.size());  // the worker was gone before the close
  ASSERT_FALSE(mirrored.empty());
  EXPECT_THAT(mirrored.back(), EndsWith(" and COM1 closed."));
}

// A second start's request brings the window forward, once for however many came together.
TEST_F(DialogTest, AShowRequestBringsTheWindowForward) {
  struct Requests final : ui::ShowRequestSource {
    int Fd() const override { return 99; }
    int Take() override { return std::exchange(waiting, 0); }
    int waiting = 0;
  } requests;
  dialog.emplace(ws, service);
  dialog->ListenForShow(requests);
  window = ws.OpenDialog(ui::StatusDialog(), *dialog);
  ws.Click(window, ui::kHideButton);
  ws.ForgetCalls();
  EXPECT_TRUE(ws.Readable(99));  // nothing waiting after all: nothing happens
  EXPECT_TRUE(ws.Calls().empty());
  requests.waiting = 2;
  EXPECT_TRUE(ws.Readable(99));
  EXPECT_TRUE(ws.Find(window)->visible);
  EXPECT_EQ(std::count(ws.Calls().begin(), ws.Calls().end(), "Restore"), 1);
}

TEST_F(DialogTest, ExitStopsTheWorkerBeforeItClosesTheClientThenEndsWithStatus1) {
  Open();
  const UniqueFd client = ConnectLoopback(kBackplaneTcpPort + network.portOffset);
  ASSERT_EQ(ReadReply(client.Get()), "!011\r");  // admitted by the worker

  ws.ForgetCalls();
  EXPECT_EQ(ws.Click(window, ui::kExitButton), 1);
  EXPECT_THAT(ws.Calls(), ElementsAre("KillTimer 10"));
  std::vector<std::string> all = events.Get();
  const auto release = std::find(all.begin(), all.end(), "release sockets");
  ASSERT_NE(release, all.end());
  EXPECT_THAT(std::vector<std::string>(release, all.end()),
              ElementsAre("release sockets", "close socket", "pause 1000"));
  EXPECT_TRUE(tg.app.ExitRequested());
  EXPECT_EQ(tg.app.ExitCode(), 1);
  EXPECT_TRUE(WaitForPeerClose(client.Get()));
  EXPECT_EQ(tg.state.com1Client.active, 0);
  EXPECT_EQ(events.Get().size(), all.size());  // the worker is gone: no pass after Exit
}

}  // namespace
}  // namespace vask::test
