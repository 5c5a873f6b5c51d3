// The single-instance rule: the lock file's name and place, and one holder per name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/fake_window_system.h"
#include "tests/support/recording_application.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/gateway_app.h"

namespace vask::test {
namespace {

using ui::InstanceClaim;
using ui::InstanceLock;

// What the claim found; a lock file that could not be made fails the test.
InstanceClaim State(const Result<InstanceLock>& claimed) {
  EXPECT_TRUE(claimed) << claimed.Error();
  return claimed ? claimed->State() : InstanceClaim::HeldElsewhere;
}

TEST(SingleInstanceTest, TheLockIsNamedAfterTitleAddressAndOffsetInTheRuntimeFolder) {
  const std::filesystem::path fallback = "/tmp/vask-gateway-" + std::to_string(::getuid());
  EXPECT_EQ(ui::InstanceLockFolder("/run/user/7"), "/run/user/7");
  EXPECT_EQ(ui::InstanceLockFolder(nullptr), fallback);
  EXPECT_EQ(ui::InstanceLockFolder(""), fallback);
  EXPECT_EQ(ui::InstanceLockFolder("relative/dir"), fallback);
  EXPECT_EQ(ui::InstanceLockPath("/run/user/7", "VASK_CE_D210", 0x7F000001, -5),
            "/run/user/7/vask-gateway-VASK_CE_D210-127.0.0.1--5.lock");
}

TEST(SingleInstanceTest, OneHolderPerNameUntilItGoes) {
  TempDir dir;
  const auto path = [&](std::uint32_t address, int offset) {
    return ui::InstanceLockPath(dir.Path() / "run", "VASK_CE_D210", address, offset);
  };
  std::optional<Result<InstanceLock>> first = InstanceLock::Claim(path(0, 0));
  EXPECT_EQ(State(*first), InstanceClaim::Claimed);
  EXPECT_EQ(State(InstanceLock::Claim(path(0, 0))), InstanceClaim::HeldElsewhere);
  // Another gateway on other ports is another instance.
  EXPECT_EQ(State(InstanceLock::Claim(path(0, 100))), InstanceClaim::Claimed);
  EXPECT_EQ(State(InstanceLock::Claim(path(0x7F000001, 0))), InstanceClaim::Claimed);
  first.reset();
  EXPECT_EQ(State(InstanceLock::Claim(path(0, 0))), InstanceClaim::Claimed);
}

TEST(SingleInstanceTest, AFolderThatIsNotOursMakesTheLockUnavailable) {
  TempDir dir;
  std::ofstream(dir / "file") << "x";
  const Result<InstanceLock> lock = InstanceLock::Claim(dir / "file" / "vask.lock");
  EXPECT_FALSE(lock);
  EXPECT_NE(lock.Error().find("file"), std::string::npos);
}

class GatewayAppTest : public testing::Test, protected DialogRig {
 protected:
  ui::CGatewayApp App() {
    return ui::CGatewayApp(ws, tg.app, lockPath,
                           [this] { return std::make_unique<ui::CGatewayDlg>(ws, service); });
  }
  TempDir runtime;
  std::filesystem::path lockPath =
      ui::InstanceLockPath(runtime.Path(), ui::kDialogTitle, 0x7F000001, 0);
};

TEST_F(GatewayAppTest, ASecondInstanceEndsAtOnceWithCode0AndShowsNothing) {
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
  EXPECT_EQ(ws.Calls().back(), "Notify 2");
  EXPECT_FALSE(tg.app.ExitRequested());  // the framework's close ends the run, not Exit
}

}  // namespace
}  // namespace vask::test
