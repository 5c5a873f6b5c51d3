// The real program with its window on an X display of its own (Xvfb), started as a user
// would: a top-level window titled "VASK_CE_D210", both ports served, a second start for the
// same ports ending at once with 0, and the quit line ending the window's run with 0.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "gateway/network_startup.h"
#include "tests/support/gateway_process.h"
#include "tests/support/loopback_client.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_gateway.h"

namespace vask::test {
namespace {

using testing::Contains;
using testing::EndsWith;
using testing::HasSubstr;

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr const char* kXwininfo = "/usr/bin/xwininfo";

// The gateways are locals of the test bodies, so they are gone before the fixture takes down the X
// display they draw on.
class WindowProgramTest : public testing::Test {
 protected:
  // The checks sit in SetUp and not in a constructor because a skip or a fatal failure here also
  // keeps the test body from running.
  void SetUp() override {
    if (::access(kXvfb, X_OK) != 0 || ::access(kXwininfo, X_OK) != 0) {
      GTEST_SKIP() << "needs Xvfb and xwininfo (scripts/install-deps.sh)";
    }
    MakeZeroFile(dir / "SlotIO.io", 33600);
    std::ofstream(dir / "settings.reg")
        << "[HKEY_LOCAL_MACHINE\\TOVREN\\VASK]\n\"AutoConfig\"=dword:00000000\n";
    // Xvfb names its display on the descriptor given: the ready signal.
    xvfb.emplace(std::vector<std::string>{kXvfb, "-displayfd", "1", "-nolisten", "tcp", "-screen",
                                          "0", "1024x768x24"});
    // The empty text matches whatever line comes first, and that line is the display's number.
    // Xvfb picks the number itself, so nothing is fixed in advance: a line "99" becomes the
    // display ":99".
    const std::optional<std::string> number = xvfb->WaitForLine("", kReadyWaitMs);
    ASSERT_TRUE(number) << "Xvfb did not start";
    display = ":" + *number;
  }

  // Further calls use the same ports, data folder and display, which is how a second start is
  // made. The environment leads to the test's own X server, and WAYLAND_DISPLAY is emptied so that
  // the desktop session of whoever runs the test is not used.
  std::unique_ptr<GatewayProcess> StartGateway() {
    return std::make_unique<GatewayProcess>(
        std::vector<std::string>{VASK_GATEWAY_PROGRAM, "--no-address-wait", "--simulate",
                                 "--listen", "127.0.0.1", "--port-offset", std::to_string(offset),
                                 "--data-dir", dir.Path().string()},
        std::vector<std::string>{"DISPLAY=" + display,
                                 "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=" + (dir / "run").string()});
  }

  // The names of the display's top-level windows, as xwininfo lists them.
  std::vector<std::string> TopLevelWindows() {
    // No window manager runs on this display, so a top-level window stays a direct child of the
    // root, where -children lists it. The output also has heading lines, so the tests search it
    // for the quoted title.
    GatewayProcess xwininfo({kXwininfo, "-root", "-children", "-display", display});
    EXPECT_EQ(xwininfo.WaitForExit(kReadyWaitMs), 0);
    return xwininfo.Lines();
  }

  TempDir dir;
  int offset = FreePortOffset();
  std::optional<GatewayProcess> xvfb;
  std::string display;
};

TEST_F(WindowProgramTest, ShowsItsWindowServesBothPortsAndStartsOnlyOnce) {
  const std::unique_ptr<GatewayProcess> gateway = StartGateway();
  ASSERT_TRUE(gateway->WaitForLine("Server port 10003 listening for COM3 ...", kReadyWaitMs));

  const UniqueFd backplane = ConnectLoopback(kBackplaneTcpPort + offset);
  EXPECT_EQ(ReadReply(backplane.Get()), "!011\r");
  // Logged at a refresh, and refreshes start at the window's first paint.
  ASSERT_TRUE(gateway->WaitForLine("...Server 10000 accept IP 127.0.0.1 socket ", kReadyWaitMs));
  EXPECT_THAT(TopLevelWindows(), Contains(HasSubstr("\"VASK_CE_D210\"")));
  const UniqueFd serial = ConnectLoopback(kSerialTcpPort + offset);
  EXPECT_EQ(ReadReply(serial.Get()), "!011\r");

  // Started while the first one is still serving, with identical arguments.
  const std::unique_ptr<GatewayProcess> second = StartGateway();
  EXPECT_EQ(second->WaitForExit(kReadyWaitMs), 0);
  // Nothing on standard output means that the second start did not get as far as logging a
  // listening port.
  EXPECT_TRUE(second->Lines().empty());
  EXPECT_THAT(second->Stderr(),
              HasSubstr("already running as pid " + std::to_string(gateway->Pid()) + " on "));
  const auto windows = TopLevelWindows();
  // Exactly one: the second start must not have opened a window of its own, not even one that
  // stayed.
  EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                          [](const std::string& w) {
                            return w.find("\"VASK_CE_D210\"") != std::string::npos;
                          }),
            1);

  // Sent by the backplane client alone, yet the serial client is closed as well, because the line
  // ends the whole service.
  SendText(backplane.Get(), "q\r");
  EXPECT_TRUE(WaitForPeerClose(backplane.Get()));
  EXPECT_TRUE(WaitForPeerClose(serial.Get()));
  EXPECT_EQ(gateway->WaitForExit(kReadyWaitMs), 0);
  // COM3's line comes last, so the backplane client was closed before the serial one. Lines()
  // cannot be empty here, since the waits above found lines in it.
  EXPECT_THAT(gateway->Lines().back(), EndsWith(" and COM3 closed."));
}

TEST_F(WindowProgramTest, AShutdownSignalClosesTheClientAndEndsWithCode0) {
  const std::unique_ptr<GatewayProcess> gateway = StartGateway();
  ASSERT_TRUE(gateway->WaitForLine("Server port 10003 listening for COM3 ...", kReadyWaitMs));
  const UniqueFd client = ConnectLoopback(kBackplaneTcpPort + offset);
  EXPECT_EQ(ReadReply(client.Get()), "!011\r");
  ASSERT_TRUE(gateway->WaitForLine("...Server 10000 accept IP 127.0.0.1 socket ", kReadyWaitMs));

  gateway->Signal(SIGTERM);
  EXPECT_TRUE(WaitForPeerClose(client.Get()));
  EXPECT_EQ(gateway->WaitForExit(kReadyWaitMs), 0);
  // With no serial client connected, the last line to be logged is the one for COM1.
  EXPECT_THAT(gateway->Lines().back(), EndsWith(" and COM1 closed."));
}

// The quit command stops the service while the window stays: nothing listens any more.
TEST_F(WindowProgramTest, QuitCommandClosesEveryPortAndTheWindowStays) {
  const std::unique_ptr<GatewayProcess> gateway = StartGateway();
  ASSERT_TRUE(gateway->WaitForLine("Server port 10003 listening for COM3 ...", kReadyWaitMs));
  const UniqueFd backplane = ConnectLoopback(kBackplaneTcpPort + offset);
  EXPECT_EQ(ReadReply(backplane.Get()), "!011\r");
  const UniqueFd serial = ConnectLoopback(kSerialTcpPort + offset);
  EXPECT_EQ(ReadReply(serial.Get()), "!011\r");

  SendText(backplane.Get(), "$01Q00\r");
  // This command is answered before the connection closes, so the reply has to be read before
  // waiting for the close.
  EXPECT_EQ(ReadReply(backplane.Get()), "!01\r");
  EXPECT_TRUE(WaitForPeerClose(backplane.Get()));
  EXPECT_TRUE(WaitForPeerClose(serial.Get()));  // closed after the listeners
  // Tried only after both clients were closed, when the listeners are already gone; earlier, a
  // connect could still get through. The idle port is included although no client used it.
  for (const int port : {kBackplaneTcpPort, kIdleTcpPort, kSerialTcpPort}) {
    EXPECT_THROW(ConnectLoopback(port + offset), std::runtime_error) << port;
  }
  EXPECT_THAT(TopLevelWindows(), Contains(HasSubstr("\"VASK_CE_D210\"")));

  // The program still runs because its window is open, so the signal is what ends it here.
  gateway->Signal(SIGTERM);
  EXPECT_EQ(gateway->WaitForExit(kReadyWaitMs), 0);
}

// A plain test without the fixture, so it also runs where Xvfb is not installed. QT_QPA_PLATFORM
// is emptied in the environment below, so that a value inherited from the machine, such as
// offscreen, does not decide the outcome instead of the display.
TEST(StaleDisplayTest, ADisplayThatDoesNotAnswerMeansHeadless) {
  TempDir dir;
  MakeZeroFile(dir / "SlotIO.io", 33600);
  const int offset = FreePortOffset();
  // No X server listens on a display this high, and none may be started for it here.
  GatewayProcess gateway(
      {VASK_GATEWAY_PROGRAM, "--no-address-wait", "--simulate", "--listen", "127.0.0.1",
       "--port-offset", std::to_string(offset), "--data-dir", dir.Path().string()},
      {"DISPLAY=:4095",
       "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "XDG_RUNTIME_DIR=" + (dir / "run").string()});
  ASSERT_TRUE(gateway.WaitForLine("Server port 10003 listening for COM3 ...", kReadyWaitMs));
  const UniqueFd client = ConnectLoopback(kBackplaneTcpPort + offset);
  EXPECT_EQ(ReadReply(client.Get()), "!011\r");
  SendText(client.Get(), "q\r");
  // Headless or not, the quit line ends the program with 0. Standard error is read after the exit,
  // when it is complete.
  EXPECT_EQ(gateway.WaitForExit(kReadyWaitMs), 0);
  EXPECT_THAT(gateway.Stderr(), HasSubstr("the display :4095 cannot be opened; running headless"));
}

}  // namespace
}  // namespace vask::test
