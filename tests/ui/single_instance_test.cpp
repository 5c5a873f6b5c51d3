// The single-instance rule: the lock file's name and place, and the application object's
// start, which a second instance ends at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/fake_window_system.h"
#include "tests/support/recording_application.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/claim_state.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/gateway_app.h"
#include "ui/show_requests.h"

namespace vask::test {
namespace {

using ui::InstanceClaim;
using ui::InstanceLock;

TEST(SingleInstanceTest, TheLockIsNamedAfterTitleAddressAndOffsetInTheRuntimeFolder) {
  // The user id in the fallback name gives each user a folder of their own.
  const std::filesystem::path fallback = "/tmp/vask-gateway-" + std::to_string(::getuid());
  EXPECT_EQ(ui::InstanceLockFolder("/run/user/7"), "/run/user/7");
  EXPECT_EQ(ui::InstanceLockFolder(nullptr), fallback);
  EXPECT_EQ(ui::InstanceLockFolder(""), fallback);
  EXPECT_EQ(ui::InstanceLockFolder("relative/dir"), fallback);
  // The address is read with its highest byte first, so 0x7F000001 is 127.0.0.1. Of the two dashes
  // before the 5 one separates the parts and the other is the offset's sign.
  EXPECT_EQ(ui::InstanceLockPath("/run/user/7", "VASK_CE_D210", 0x7F000001, -5),
            "/run/user/7/vask-gateway-VASK_CE_D210-127.0.0.1--5.lock");
}

// Runs the application object on the fake window system, with its lock in a temporary folder so
// that an instance really running can't disturb the tests.
class GatewayAppTest : public testing::Test, protected DialogRig {
 protected:
  ui::CGatewayApp App() {
    // The dialog comes from a factory that captures this fixture, so the application must not
    // outlive it.
    return ui::CGatewayApp(ws, tg.app, lockPath, ui::ThisInstance(0x7F000001, 0),
                           [this] { return std::make_unique<ui::CGatewayDlg>(ws, service); });
  }
  TempDir runtime;
  // Declared after runtime because its initializer reads that folder's path.
  std::filesystem::path lockPath =
      ui::InstanceLockPath(runtime.Path(), ui::kDialogTitle, 0x7F000001, 0);
};

TEST_F(GatewayAppTest, ASecondInstanceEndsAtOnceWithCode0AndShowsNothing) {
  // A claim made in this same process already shuts the application out. It lasts as long as
  // running does, so running has to stay in scope until InitInstance has returned.
  const Result<InstanceLock> running = InstanceLock::Claim(lockPath);
  ASSERT_EQ(State(running), InstanceClaim::Claimed);
  ui::CGatewayApp app = App();
  EXPECT_FALSE(app.InitInstance());
  EXPECT_TRUE(tg.app.ExitRequested());
  EXPECT_EQ(tg.app.ExitCode(), 0);
  EXPECT_EQ(ws.WindowsCreated(), 0);
  EXPECT_TRUE(ws.Calls().empty());
  EXPECT_EQ(tg.state.listenerCount, 0);  // no port taken
}

TEST_F(GatewayAppTest, ASecondInstanceAsksTheRunningWindowToShow) {
  const Result<InstanceLock> running = InstanceLock::Claim(lockPath);
  ASSERT_EQ(State(running), InstanceClaim::Claimed);
  // The test plays the first instance by listening at the path derived from the lock's own, which
  // is where the second start asks.
  Result<ui::ShowRequests> first = ui::ShowRequests::Listen(ui::ShowRequestPath(lockPath));
  ASSERT_TRUE(first) << first.Error();
  EXPECT_EQ(first->Take(), 0);
  EXPECT_FALSE(App().InitInstance());
  EXPECT_EQ(tg.app.ExitCode(), 0);
  // Take hands over the requests that came since the last call and forgets them: 0 before the
  // start, 1 after it, then 0 again.
  EXPECT_EQ(first->Take(), 1);
  EXPECT_EQ(first->Take(), 0);
}

// The running window comes forward from wherever the operator left it: hidden or minimised.
TEST_F(GatewayAppTest, TheRunningWindowComesForwardWhenASecondStartAsks) {
  ui::CGatewayApp app = App();
  // The hook runs inside InitInstance while the dialog is up, so what it captures must live until
  // that call returns. A failed ASSERT leaves only the hook, not the test.
  ws.whileModal = [&](ui::WindowId dialogWindow) {
    const std::filesystem::path requests = ui::ShowRequestPath(lockPath);
    ws.Click(dialogWindow, ui::kHideButton);
    ws.Minimise(dialogWindow);
    ASSERT_FALSE(ws.Find(dialogWindow)->visible);
    // Drops the calls made by hiding and minimising, so that those counted below come from the
    // requests alone.
    ws.ForgetCalls();
    ASSERT_TRUE(ui::AskToShow(requests));
    ASSERT_TRUE(ui::AskToShow(requests));  // two starts at once: it comes forward once
    // The test itself reports the watched descriptor as readable. Both requests are waiting by
    // then, and one report has to take them together: one Restore, not two.
    ASSERT_TRUE(ws.Readable(ws.WatchedFd(dialogWindow)));
    EXPECT_TRUE(ws.Find(dialogWindow)->visible);
    EXPECT_FALSE(ws.Find(dialogWindow)->minimised);
    const std::vector<std::string> calls = ws.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Restore"), 1);
    EXPECT_EQ(calls.back(), "Foreground");
  };
  // InitInstance answers false after a full run as well as for a second start, so its result alone
  // doesn't tell the two apart.
  EXPECT_FALSE(app.InitInstance());
  // The request socket goes with the window: a later start finds no one to ask.
  EXPECT_FALSE(ui::AskToShow(ui::ShowRequestPath(lockPath)));
}

TEST_F(GatewayAppTest, TheFirstRunsTheDialogAndItsEndDeletesTheTrayIcon) {
  ui::CGatewayApp app = App();
  bool ran = false;
  ws.whileModal = [&](ui::WindowId dialogWindow) {
    ran = true;
    EXPECT_EQ(ws.TrayIcons().size(), 1u);
    EXPECT_EQ(State(InstanceLock::Claim(lockPath)), InstanceClaim::HeldElsewhere);
    EXPECT_EQ(ws.LogLines(dialogWindow).size(), 2u);
  };
  EXPECT_FALSE(app.InitInstance());
  EXPECT_TRUE(ran);
  EXPECT_TRUE(ws.TrayIcons().empty());
  // The icon's removal is the last call the window system sees, after the dialog has ended.
  EXPECT_EQ(ws.Calls().back(), "Notify 2");
  EXPECT_FALSE(tg.app.ExitRequested());  // the framework's close ends the run, not Exit
}

}  // namespace
}  // namespace vask::test
