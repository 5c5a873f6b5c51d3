// The tray icon's rules and the splash window, each on the fake window system.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/fake_window_system.h"
#include "ui/startup_splash.h"
#include "ui/tray_icon.h"

namespace vask::test {
namespace {

using testing::ElementsAre;
using ui::kMouseLeftDoubleClick;
using ui::kMouseRightButtonUp;
using ui::kTrayMenu;

// The owner window: records the messages it gets.
struct Owner final : ui::WindowHandler {
  // Keeps each message as "message first second" in decimal, so a command reads "273 32771 0", and
  // answers 1.
  long OnMessage(unsigned message, long first, long second) override {
    received.push_back(std::to_string(message) + " " + std::to_string(first) + " " +
                       std::to_string(second));
    return 1;
  }
  std::vector<std::string> received;
};

class TrayIconTest : public testing::Test {
 protected:
  // The last argument serves twice: it is the icon id that OnIconNotify compares with its first
  // parameter, and the id of the menu it loads.
  std::int32_t Install() {
    return tray.InstallIcon(owner, ui::kTrayCallbackMessage, ui::kTrayTip, 16, kTrayMenu);
  }

  FakeWindowSystem ws;
  Owner handler;
  // The members are built in this order: the popup needs ws and handler, and the tray needs ws.
  ui::WindowId owner = ws.CreatePopup(10, 10, ui::kNoWindow, handler);
  ui::CTrayIcon tray{ws};
};

TEST_F(TrayIconTest, ADoubleClickSendsTheShowCommandToTheOwner) {
  ASSERT_EQ(Install(), 1);
  ws.ForgetCalls();
  EXPECT_EQ(tray.OnIconNotify(kTrayMenu, kMouseLeftDoubleClick), 1);
  EXPECT_THAT(handler.received, ElementsAre("273 32771 0"));
  // A double click loads the menu too, though it shows none, and brings the owner forward before
  // the command goes out.
  EXPECT_THAT(ws.Calls(), ElementsAre("LoadMenu 133", "Foreground", "Send 273 32771"));
  // Only the low 16 bits of the second parameter are the mouse message.
  EXPECT_EQ(tray.OnIconNotify(kTrayMenu, 0x10000 | kMouseLeftDoubleClick), 1);
  EXPECT_EQ(handler.received.size(), 2u);
}

TEST_F(TrayIconTest, OtherIconsAnswer0AndOtherMouseMessagesDoNothing) {
  ASSERT_EQ(Install(), 1);
  ws.ForgetCalls();
  // The answer tells whose icon it was, not whether something was done: 0 for a foreign id, 1 for
  // our own even when the mouse message is ignored.
  EXPECT_EQ(tray.OnIconNotify(kTrayMenu + 1, kMouseLeftDoubleClick), 0);
  EXPECT_EQ(tray.OnIconNotify(kTrayMenu, 512), 1);  // a mouse move
  EXPECT_TRUE(ws.Calls().empty());
  EXPECT_TRUE(handler.received.empty());
}

TEST_F(TrayIconTest, ARightButtonReleaseShowsTheMenuWhoseShowItemSendsCommand32771) {
  ASSERT_EQ(Install(), 1);
  ws.ForgetCalls();
  EXPECT_EQ(tray.OnIconNotify(kTrayMenu, kMouseRightButtonUp), 1);
  // The order matters on Windows: a tray menu whose owner isn't in the foreground stays open when
  // the user clicks elsewhere. The message posted after the menu waits in the queue until
  // DeliverPosted.
  EXPECT_THAT(ws.Calls(),
              ElementsAre("LoadMenu 133", "Foreground", "TrackPopupMenu TRAY", "Post 1024"));
  ASSERT_TRUE(ws.OpenMenu());
  ASSERT_EQ(ws.OpenMenu()->items.size(), 1u);
  EXPECT_EQ(ws.OpenMenu()->items[0].name, "SHOW");
  EXPECT_EQ(ws.DeliverPosted(), 1);
  EXPECT_THAT(handler.received, ElementsAre("1024 0 0"));
  EXPECT_EQ(ws.ChooseMenuItem(0), 1);
  EXPECT_THAT(handler.received, ElementsAre("1024 0 0", "273 32771 0"));
}

TEST_F(TrayIconTest, AMissingMenuOrPopupAnswers0AndChangesNothing) {
  ASSERT_EQ(Install(), 1);
  // Two ways to have no menu: the resource isn't found, or it is found but empty. Both stop right
  // after LoadMenu, before the owner is brought forward.
  for (std::optional<ui::MenuResource> menu :
       {std::optional<ui::MenuResource>(), std::optional(ui::MenuResource{})}) {
    ws.menu = menu;
    ws.ForgetCalls();
    EXPECT_EQ(tray.OnIconNotify(kTrayMenu, kMouseLeftDoubleClick), 0);
    EXPECT_EQ(tray.OnIconNotify(kTrayMenu, kMouseRightButtonUp), 0);
    EXPECT_THAT(ws.Calls(), ElementsAre("LoadMenu 133", "LoadMenu 133"));
  }
  EXPECT_TRUE(handler.received.empty());
}

TEST_F(TrayIconTest, RefreshesLeaveOneIconAndASecondDeleteIsHarmless) {
  ASSERT_EQ(Install(), 1);
  for (int i = 0; i < 5; ++i) tray.RefreshIcon();
  ASSERT_EQ(ws.TrayIcons().size(), 1u);
  // The value kept for each icon is its tip, which the refreshes must leave as installed.
  EXPECT_EQ(ws.TrayIcons().begin()->second, "online");

  ws.ForgetCalls();
  tray.DeleteIcon();
  tray.DeleteIcon();
  // Two deletes give a single Notify 2, and the record's flags end at 0.
  EXPECT_THAT(ws.Calls(), ElementsAre("Notify 2"));
  EXPECT_TRUE(ws.TrayIcons().empty());
  EXPECT_EQ(tray.Record().flags, 0u);
}

TEST_F(TrayIconTest, WithoutATrayOrAnOwnerNoIconAndRefreshKeepsAsking) {
  ws.trayAvailable = false;
  // A failed install still keeps what it was given; otherwise the refreshes below would have no
  // icon to offer.
  EXPECT_EQ(Install(), 0);
  EXPECT_EQ(tray.IconInstalled(), 0);
  ws.ForgetCalls();
  tray.RefreshIcon();
  EXPECT_EQ(tray.IconInstalled(), 0);
  tray.DeleteIcon();  // nothing was installed: nothing to delete
  // The one Notify 0 is the refresh trying to add the icon again. The delete adds no Notify 2.
  EXPECT_THAT(ws.Calls(), ElementsAre("Notify 0"));

  // A notification area that comes later takes the icon at the next refresh, and loses it
  // when it goes.
  ws.trayAvailable = true;
  tray.RefreshIcon();
  EXPECT_EQ(tray.IconInstalled(), 1);
  EXPECT_EQ(ws.TrayIcons().size(), 1u);
  ws.trayAvailable = false;
  tray.RefreshIcon();
  // The refresh also notices the loss, so IconInstalled goes back to 0 without a delete.
  EXPECT_EQ(tray.IconInstalled(), 0);

  ui::CTrayIcon unowned{ws};
  ws.ForgetCalls();
  // No owner means a refusal before the window system is called, and the id 133 passed here must
  // not reach the record.
  EXPECT_EQ(unowned.InstallIcon(ui::kNoWindow, ui::kTrayCallbackMessage, "online", 16, 133), 0);
  EXPECT_TRUE(ws.Calls().empty());
  EXPECT_EQ(unowned.Record().iconId, 0u);  // the record stays as it was
}

TEST(StartupSplashTest, ShowsTheWholeBitmapInAWindowOfItsSizeUntilItsTimer) {
  FakeWindowSystem ws;
  Owner dialogHandler;
  const ui::WindowId dialog = ws.CreatePopup(100, 100, ui::kNoWindow, dialogHandler);
  // OpenSplash returns nothing; the splash is reached through the static activeSplash, which
  // outlives a test and so has to be null again at the end.
  ui::CStartupSplash::OpenSplash(ws, dialog);
  ASSERT_NE(ui::CStartupSplash::activeSplash, nullptr);
  const ui::WindowId splash = ui::CStartupSplash::activeSplash->Window();
  // w is read only before the timer fires, because firing it destroys the window.
  FakeWindowSystem::Window* w = ws.Find(splash);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->width, 300);
  EXPECT_EQ(w->height, 212);
  EXPECT_EQ(w->owner, dialog);
  EXPECT_TRUE(w->centred);
  EXPECT_EQ(w->bitmapsDrawn, 1);  // painted before OpenSplash returned
  EXPECT_EQ(w->timers.at(ui::kSplashTimer), 1000);

  // The timer is fired by hand, so the test doesn't wait. The window and the static pointer must
  // go together, or activeSplash would name a splash without a window.
  EXPECT_TRUE(ws.FireTimer(splash, ui::kSplashTimer));
  EXPECT_FALSE(ws.IsWindow(splash));
  EXPECT_EQ(ui::CStartupSplash::activeSplash, nullptr);
}

TEST(StartupSplashTest, WithoutItsBitmapThereIsNoSplash) {
  FakeWindowSystem ws;
  ws.splash.reset();
  ui::CStartupSplash::OpenSplash(ws, ui::kNoWindow);
  EXPECT_EQ(ui::CStartupSplash::activeSplash, nullptr);
  // No window is created at all, rather than one made and then destroyed.
  EXPECT_EQ(ws.WindowsCreated(), 0);
}

}  // namespace
}  // namespace vask::test
