// The real program with its window on a desktop of its own: Xvfb, a window manager (openbox)
// and a notification area (trayer), driven by xdotool as an operator drives it. Hide, minimise,
// keys, the close box, the tray's menu and a second start, each seen on the X server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>

#include "gateway/network_startup.h"
#include "tests/support/gateway_process.h"
#include "tests/support/loopback_client.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_gateway.h"

namespace vask::test {
namespace {

using testing::EndsWith;
using testing::HasSubstr;

constexpr const char* kTools[] = {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/trayer",
                                  "/usr/bin/xdotool"};
// The status dialog in dialog units, and its Hide button's centre: clicks land by proportion.
constexpr double kDialogWidthDu = 365;
constexpr double kDialogHeightDu = 226;
constexpr double kHideXDu = 19 + 110 / 2.0;
constexpr double kHideYDu = 177 + 18 / 2.0;

// The X server's own view of a window, waited on through its events: no polling, no sleep.
class XView {
 public:
  explicit XView(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
    wmState_ = Atom("WM_STATE");
    wmCheck_ = Atom("_NET_SUPPORTING_WM_CHECK");
  }
  ~XView() { xcb_disconnect(connection_); }
  XView(const XView&) = delete;
  XView& operator=(const XView&) = delete;

  xcb_window_t Root() { return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root; }
  // A window manager says it is there on the root window.
  bool WindowManagerRuns() {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, Root(), wmCheck_, XCB_ATOM_WINDOW, 0, 1),
            nullptr),
        &std::free);
    return reply && xcb_get_property_value_length(reply.get()) == 4;
  }

  bool Viewable(xcb_window_t window) {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window),
                                        nullptr),
        &std::free);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  }
  // WM_STATE: 1 normal, 3 iconic (minimised), 0 withdrawn or none.
  std::uint32_t WmState(xcb_window_t window) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection_,
                               xcb_get_property(connection_, 0, window, wmState_, wmState_, 0, 2),
                               nullptr),
        &std::free);
    if (!reply || xcb_get_property_value_length(reply.get()) < 4) return 0;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  }
  // Waits until condition holds, looking again at each map or property change of window.
  bool WaitUntil(xcb_window_t window, const std::function<bool()>& condition,
                 int timeoutMs = kReadyWaitMs) {
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
      bool changed = false;
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        std::free(event);
        changed = true;
      }
      if (changed) continue;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
      ::poll(&fd, 1, static_cast<int>(left.count()));
    }
    return true;
  }

 private:
  xcb_atom_t Atom(const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  }

  xcb_connection_t* connection_;
  xcb_atom_t wmState_ = XCB_ATOM_NONE;
  xcb_atom_t wmCheck_ = XCB_ATOM_NONE;
};

class DesktopTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : kTools) {
      if (::access(tool, X_OK) != 0)
        GTEST_SKIP() << "needs " << tool << " (scripts/install-deps.sh)";
    }
    MakeZeroFile(dir / "SlotIO.io", 33600);
    xvfb.emplace(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp",
                                          "-screen", "0", "1024x768x24"});
    const std::optional<std::string> number = xvfb->WaitForLine("", kReadyWaitMs);
    if (!number) GTEST_SKIP() << "the virtual display did not start";
    display = ":" + *number;
    x.emplace(display);
    windowManager.emplace(std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"}, Display());
    ASSERT_TRUE(x->WaitUntil(x->Root(), [&] { return x->WindowManagerRuns(); }))
        << "no window manager";
  }

  // The notification area, at the top right; ready once its panel exists.
  void StartTray() {
    tray.emplace(
        std::vector<std::string>{"/usr/bin/trayer", "--edge", "top", "--align", "right",
                                 "--widthtype", "pixel", "--width", "120", "--height", "24"},
        Display());
    ASSERT_TRUE(Search("--name ^panel$")) << "no notification area";
  }

  std::vector<std::string> Display() const { return {"DISPLAY=" + display, "WAYLAND_DISPLAY="}; }

  std::unique_ptr<GatewayProcess> Launch() {
    std::vector<std::string> env = Display();
    env.push_back("XDG_RUNTIME_DIR=" + (dir / "run").string());
    return std::make_unique<GatewayProcess>(
        std::vector<std::string>{VASK_GATEWAY_PROGRAM, "--no-address-wait", "--simulate",
                                 "--listen", "127.0.0.1", "--port-offset", std::to_string(offset),
                                 "--data-dir", dir.Path().string()},
        env);
  }
  // The gateway with its window on the screen; the dialog's window then.
  std::unique_ptr<GatewayProcess> StartGateway() {
    std::unique_ptr<GatewayProcess> gateway = Launch();
    EXPECT_TRUE(gateway->WaitForLine("Server port 10003 listening for COM3 ...", kReadyWaitMs));
    const std::optional<xcb_window_t> found = Search("--onlyvisible --name ^VASK_CE_D210$");
    EXPECT_TRUE(found) << "no window";
    dialog = found.value_or(0);
    return gateway;
  }
  // The program's shown window other than those given: the tray icon embedded in the
  // notification area, or a menu when the icon is given too.
  std::optional<xcb_window_t> FindOtherWindow(const std::vector<xcb_window_t>& known,
                                              int timeoutMs = kReadyWaitMs) {
    return Search(
        "--onlyvisible --classname ^vask-gateway$",
        [&](xcb_window_t w) { return std::find(known.begin(), known.end(), w) == known.end(); },
        timeoutMs);
  }
  xcb_window_t OtherWindow(const std::vector<xcb_window_t>& known) {
    const std::optional<xcb_window_t> other = FindOtherWindow(known);
    EXPECT_TRUE(other) << "no such window";
    return other.value_or(0);
  }
  xcb_window_t TrayIcon() { return OtherWindow({dialog}); }

  // Runs xdotool with arguments split at spaces: its output lines, or none when it failed.
  std::optional<std::vector<std::string>> Xdotool(const std::string& arguments,
                                                  int timeoutMs = kReadyWaitMs) {
    std::vector<std::string> args = {"/usr/bin/xdotool"};
    std::istringstream words(arguments);
    for (std::string word; words >> word;) args.push_back(word);
    GatewayProcess tool(args, Display());
    if (tool.WaitForExit(timeoutMs) != 0) return std::nullopt;
    return tool.Lines();
  }
  // The first window that matches, waiting until one does. A window that goes while xdotool
  // looks at it (the splash) fails its search: it looks again.
  // Only windows that pass wanted count.
  std::optional<xcb_window_t> Search(
      const std::string& what,
      const std::function<bool(xcb_window_t)>& wanted = [](xcb_window_t) { return true; },
      int timeoutMs = kReadyWaitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      const auto found = Xdotool("search --sync " + what, timeoutMs);
      for (const std::string& line : found.value_or(std::vector<std::string>{})) {
        const auto window = static_cast<xcb_window_t>(std::stoul(line));
        if (wanted(window)) return window;
      }
    }
    return std::nullopt;
  }
  void Click(xcb_window_t window, int left, int top, int button = 1, int times = 1) {
    ASSERT_TRUE(Xdotool("mousemove --window " + std::to_string(window) + " " +
                        std::to_string(left) + " " + std::to_string(top) + " click --repeat " +
                        std::to_string(times) + " --delay 80 " + std::to_string(button)));
  }
  void DoubleClickTrayIcon() { Click(TrayIcon(), 11, 11, 1, 2); }
  void ClickHide() {
    const auto geometry = Xdotool("getwindowgeometry --shell " + std::to_string(dialog));
    ASSERT_TRUE(geometry);
    int width = 0;
    int height = 0;
    for (const std::string& line : *geometry) {
      if (line.starts_with("WIDTH=")) width = std::stoi(line.substr(6));
      if (line.starts_with("HEIGHT=")) height = std::stoi(line.substr(7));
    }
    Click(dialog, static_cast<int>(kHideXDu * width / kDialogWidthDu),
          static_cast<int>(kHideYDu * height / kDialogHeightDu));
  }
  bool WaitShown() {
    return x->WaitUntil(dialog, [&] { return x->Viewable(dialog) && x->WmState(dialog) == 1; });
  }
  bool WaitHidden() {
    return x->WaitUntil(dialog, [&] { return !x->Viewable(dialog); });
  }

  TempDir dir;
  int offset = FreePortOffset();
  std::optional<GatewayProcess> xvfb;
  std::string display;
  std::optional<XView> x;
  std::optional<GatewayProcess> windowManager;
  std::optional<GatewayProcess> tray;
  xcb_window_t dialog = 0;
};

TEST_F(DesktopTest, HiddenOrMinimisedTheWindowComesBackOnADoubleClickOnTheTrayIcon) {
  StartTray();
  const std::unique_ptr<GatewayProcess> gateway = StartGateway();
  ClickHide();
  ASSERT_TRUE(WaitHidden());
  DoubleClickTrayIcon();
  ASSERT_TRUE(WaitShown());

  ASSERT_TRUE(Xdotool("windowminimize " + std::to_string(dialog)));
  ASSERT_TRUE(x->WaitUntil(dialog, [&] { return x->WmState(dialog) == 3; }));
  DoubleClickTrayIcon();
  EXPECT_TRUE(WaitShown());  // restored, not left iconic
}

// Without a notification area, Hide would leave nothing on the screen to bring the window back.
TEST_F(DesktopTest, WithoutANotificationAreaHideLeavesTheWindowWhereItIs) {
  const std::unique_ptr<GatewayProcess> gateway = StartGateway();
  ClickHide();
  // A client's line reaches the log at a refresh after the click has been handled.
  const UniqueFd client = ConnectLoopback(kBackplaneTcpPort + offset);
  ASSERT_EQ(ReadReply(client.Get()), "!011\r");
  ASSERT_TRUE(gateway->WaitForLine("...Server 10000 accept IP 127.0.0.1 socket ", kReadyWaitMs));
  EXPECT_TRUE(x->Viewable(dialog));
}

TEST_F(DesktopTest, ReturnAndEscapeInTheAddressBoxStopNothingAndTheCloseBoxStopsInOrder) {
  StartTray();
  const std::unique_ptr<GatewayProcess> gateway = StartGateway();
  const UniqueFd client = ConnectLoopback(kBackplaneTcpPort + offset);
  ASSERT_EQ(ReadReply(client.Get()), "!011\r");
  // Focus starts in the Local IP box.
  ASSERT_TRUE(Xdotool("windowactivate --sync " + std::to_string(dialog) + " key Return Escape"));
  SendText(client.Get(), "$01M\r");
  EXPECT_EQ(ReadReply(client.Get()), "!01Xelvor7120\r");  // still served after both keys
  EXPECT_TRUE(x->Viewable(dialog));

  // The window manager's close, as its close box sends it.
  ASSERT_TRUE(Xdotool("windowactivate --sync " + std::to_string(dialog) + " key alt+F4"));
  EXPECT_TRUE(WaitForPeerClose(client.Get()));
  EXPECT_EQ(gateway->WaitForExit(kReadyWaitMs), 0);
  EXPECT_THAT(gateway->Lines().back(), EndsWith(" and COM1 closed."));
}

TEST_F(DesktopTest, TheTrayIconsRightButtonMenuShowsTheWindow) {
  StartTray();
  const std::unique_ptr<GatewayProcess> gateway = StartGateway();
  ClickHide();
  ASSERT_TRUE(WaitHidden());
  const xcb_window_t icon = TrayIcon();
  // On a busy machine one click in some six leaves no menu (the popup loses its grab to the
  // click's own); an operator clicks again, and so does the test, three times at most.
  std::optional<xcb_window_t> menu;
  for (int click = 0; click < 3 && !menu; ++click) {
    Click(icon, 11, 11, 3);
    menu = FindOtherWindow({dialog, icon}, kReadyWaitMs / 3);
  }
  ASSERT_TRUE(menu) << "no menu";
  Click(*menu, 20, 10);  // its one item, SHOW
  EXPECT_TRUE(WaitShown());
}

TEST_F(DesktopTest, ASecondStartBringsTheFirstsWindowForwardAndNamesIt) {
  StartTray();
  const std::unique_ptr<GatewayProcess> first = StartGateway();
  ASSERT_TRUE(Xdotool("windowminimize " + std::to_string(dialog)));
  ASSERT_TRUE(x->WaitUntil(dialog, [&] { return x->WmState(dialog) == 3; }));

  const std::unique_ptr<GatewayProcess> second = Launch();
  EXPECT_EQ(second->WaitForExit(kReadyWaitMs), 0);
  EXPECT_THAT(second->Stderr(),
              HasSubstr("already running as pid " + std::to_string(first->Pid()) +
                        " on 127.0.0.1 ports " + std::to_string(kBackplaneTcpPort + offset)));
  EXPECT_TRUE(WaitShown());
}

}  // namespace
}  // namespace vask::test
