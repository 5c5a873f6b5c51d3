// The Win32 window system on a display of its own under Wine: the dialog built from the
// resource table, the keys and the close box, the log's scrolling, the notification area, the
// splash popup and an end of the run asked for from another thread.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/wide_text.h"
#include "ui/startup_splash.h"
#include "ui/win32/win32_api.h"
#include "ui/win32/win32_session.h"

namespace vask::test {
namespace {

constexpr UINT kFailSafeTimer = 99;
constexpr UINT kFailSafeMs = 10000;  // only a broken window system takes this long
constexpr int kFailed = -5;

// Runs the status dialog's template with a handler whose initialisation does what the test says;
// the dialog ends with kFailed if nothing else ends it.
class ScriptedHandler final : public ui::WindowHandler {
 public:
  ScriptedHandler(ui::win32::Win32WindowSystem& ws, std::function<void(HWND)> init)
      : ws_(ws), init_(std::move(init)) {}

  bool OnInitDialog(ui::WindowId self) override {
    self_ = self;
    ws_.SetTimer(self, kFailSafeTimer, kFailSafeMs);
    init_(ws_.HandleOf(self));
    return true;
  }
  void OnTimer(int id) override {
    if (id == static_cast<int>(kFailSafeTimer)) ws_.EndDialog(self_, kFailed);
    if (onTimer) onTimer(id);
  }
  long OnMessage(unsigned message, long first, long second) override {
    if (message == WM_COMMAND && (first == IDOK || first == IDCANCEL)) received.push_back(first);
    if (message == WM_CLOSE) received.push_back(-WM_CLOSE);
    return onMessage ? onMessage(message, first, second) : answer;
  }

  std::vector<long> received;  // key commands, and the close box as -WM_CLOSE
  long answer = 1;
  std::function<long(unsigned, long, long)> onMessage;
  std::function<void(int)> onTimer;

 private:
  ui::win32::Win32WindowSystem& ws_;
  std::function<void(HWND)> init_;
  ui::WindowId self_ = ui::kNoWindow;
};

std::string TextOf(HWND hwnd) {
  wchar_t text[256] = L"";
  ::GetWindowTextW(hwnd, text, 256);
  return Utf8Of(text);
}

std::string ClassOf(HWND hwnd) {
  wchar_t name[64] = L"";
  ::GetClassNameW(hwnd, name, 64);
  return Utf8Of(name);
}

// The control's place in the dialog's client area, in pixels.
RECT PlaceOf(HWND dialog, HWND control) {
  RECT r{};
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

class Win32WindowSystemTest : public testing::Test {
 protected:
  ui::win32::Win32Session session;
  ui::win32::Win32WindowSystem& ws = static_cast<ui::win32::Win32WindowSystem&>(session.Windows());
};

TEST_F(Win32WindowSystemTest, TheDialogHoldsEveryControlOfTheTableAtItsPlaceWithItsText) {
  const ui::DialogTemplate& table = ui::StatusDialog();
  std::string title;
  std::vector<std::string> faults;
  ScriptedHandler handler(ws, [&](HWND dialog) {
    title = TextOf(dialog);
    for (const ui::ControlTemplate& c : table.controls) {
      if (c.id == ui::kNoControl) continue;
      const HWND control = ::GetDlgItem(dialog, c.id);
      // The dialog manager scales the place and the size each on its own.
      RECT expected{c.rect.x, c.rect.y, c.rect.width, c.rect.height};
      ::MapDialogRect(dialog, &expected);
      expected.right += expected.left;
      expected.bottom += expected.top;
      const RECT place = PlaceOf(dialog, control);
      const char* kinds[] = {"Static", "Edit", "ListBox", "Button"};
      const bool visible = (::GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
      if (control == nullptr || ClassOf(control) != kinds[static_cast<int>(c.kind)] ||
          !::EqualRect(&place, &expected) || visible != c.visible ||
          TextOf(control) != std::string(c.text)) {
        faults.push_back(std::to_string(c.id));
      }
    }
    ::EndDialog(dialog, 7);
  });
  EXPECT_EQ(ws.RunModalDialog(table, handler), 7);
  EXPECT_EQ(title, "VASK_CE_D210");
  EXPECT_TRUE(faults.empty()) << "controls not as the table has them: "
                              << testing::PrintToString(faults);
}

// Enter and Escape in the address box and the close box reach the handler; only what it leaves
// unanswered ends the dialog.
TEST_F(Win32WindowSystemTest, KeysAndTheCloseBoxGoToTheHandlerBeforeTheyEndTheDialog) {
  constexpr UINT kNowAnswer0 = WM_APP + 7;
  HWND edit = nullptr;
  ScriptedHandler handler(ws, [&](HWND dialog) {
    edit = ::GetDlgItem(dialog, ui::kLocalIpEdit);
    ::SetFocus(edit);
    ::PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
    ::PostMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 0);
    ::PostMessageW(dialog, WM_CLOSE, 0, 0);
    ::PostMessageW(dialog, kNowAnswer0, 0, 0);
  });
  handler.onMessage = [&](unsigned message, long, long) -> long {
    if (message != kNowAnswer0) return handler.answer;
    handler.answer = 0;  // now the default: Enter ends it
    ::PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
    return 1;
  };
  EXPECT_EQ(ws.RunModalDialog(ui::StatusDialog(), handler), IDOK);
  EXPECT_EQ(handler.received, (std::vector<long>{IDOK, IDCANCEL, -WM_CLOSE, IDOK}));
}

// While its last line is in view the log follows new lines; scrolled up it stays; it scrolls
// sideways as far as its longest line, and not at all once cleared.
TEST_F(Win32WindowSystemTest, TheLogFollowsAtItsEndOnlyAndScrollsSidewaysToItsLongestLine) {
  const std::string longLine =
      "...Server 10000 accept IP 127.0.0.1 socket 7 " + std::string(300, 'x');
  LRESULT lastInView = -1, topAfterScrollUp = -1, sideways = -1, sidewaysCleared = -1;
  SIZE longWidth{};
  ScriptedHandler handler(ws, [&](HWND dialog) {
    const HWND list = ::GetDlgItem(dialog, ui::kLogList);
    const ui::WindowId id = ws.MainWindow();
    ws.ListAppend(id, ui::kLogList, longLine);
    for (int i = 0; i < 60; ++i) ws.ListAppend(id, ui::kLogList, "line " + std::to_string(i));
    RECT client{};
    ::GetClientRect(list, &client);
    const LRESULT rows = client.bottom / ::SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
    lastInView = ::SendMessageW(list, LB_GETTOPINDEX, 0, 0) + rows >= 61 ? 1 : 0;
    ::SendMessageW(list, LB_SETTOPINDEX, 0, 0);
    ws.ListAppend(id, ui::kLogList, "one more");
    topAfterScrollUp = ::SendMessageW(list, LB_GETTOPINDEX, 0, 0);

    const HDC dc = ::GetDC(list);
    ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(list, WM_GETFONT, 0, 0)));
    const std::wstring wide = WideOf(longLine);
    ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &longWidth);
    ::ReleaseDC(list, dc);
    sideways = ::SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0);
    for (int i = ws.ListCount(id, ui::kLogList) - 1; i >= 0; --i)
      ws.ListDelete(id, ui::kLogList, i);
    sidewaysCleared = ::SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0);
    ::EndDialog(dialog, 0);
  });
  ws.RunModalDialog(ui::StatusDialog(), handler);
  EXPECT_EQ(lastInView, 1);
  EXPECT_EQ(topAfterScrollUp, 0);
  EXPECT_GE(sideways, longWidth.cx);
  EXPECT_EQ(sidewaysCleared, 0);
}

// The dialog adds its icon again at every refresh; the shell refuses a second add of an icon
// it has, yet the icon is still there.
TEST_F(Win32WindowSystemTest, AnIconAddedAgainStaysInstalledAndGoesWithOneDelete) {
  std::vector<bool> answers;
  ScriptedHandler handler(ws, [&](HWND dialog) {
    ui::NotifyIconRecord record;
    record.recordSize = sizeof record;
    record.owner = ws.MainWindow();
    record.iconId = ui::kTrayMenu;
    record.flags = ui::kNotifyFlagsAll;
    record.callbackMessage = 1225;
    record.icon = ws.LoadIcon(ui::kApplicationIcon, 16);
    std::copy_n("online", 6, record.tip.begin());
    answers.push_back(record.icon != ui::kNoIcon);
    for (int i = 0; i < 3; ++i) answers.push_back(ws.NotifyIcon(ui::kNotifyAdd, record));
    answers.push_back(ws.NotifyIcon(ui::kNotifyDelete, record));
    answers.push_back(ws.NotifyIcon(ui::kNotifyDelete, record));
    ::EndDialog(dialog, 0);
  });
  ws.RunModalDialog(ui::StatusDialog(), handler);
  EXPECT_EQ(answers, (std::vector<bool>{true, true, true, true, true, false}));
}

// The tray's menu, chosen from the keyboard: its SHOW item's command reaches the owner after
// the menu has gone.
TEST_F(Win32WindowSystemTest, TheTrayMenusChoiceSendsItsCommandToTheOwnerAfterTheMenu) {
  constexpr UINT kOpenMenu = WM_APP + 8;
  std::vector<std::string> events;
  ScriptedHandler handler(ws, [&](HWND dialog) { ::PostMessageW(dialog, kOpenMenu, 0, 0); });
  handler.onMessage = [&](unsigned message, long first, long) -> long {
    if (message == kOpenMenu) {
      // Waiting in the queue until the menu's loop takes them: the first item, chosen.
      ::PostMessageW(ws.HandleOf(ws.MainWindow()), WM_KEYDOWN, VK_DOWN, 0);
      ::PostMessageW(ws.HandleOf(ws.MainWindow()), WM_KEYDOWN, VK_RETURN, 0);
      ws.TrackPopupMenu(ui::TrayMenu().popups.front(), ws.MainWindow());
      events.push_back("menu gone");
      return 1;
    }
    if (message == WM_COMMAND && first == ui::kShowCommand) {
      events.push_back("show");
      ws.EndDialog(ws.MainWindow(), 0);
      return 1;
    }
    return 1;
  };
  EXPECT_EQ(ws.RunModalDialog(ui::StatusDialog(), handler), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"menu gone", "show"}));
}

// The splash: a popup of the bitmap's size, painted with it, gone by its own timer once the
// dialog runs, and its object with it.
TEST_F(Win32WindowSystemTest, TheSplashShowsTheWholeBitmapAndGoesByItsTimer) {
  SIZE size{};
  COLORREF drawn = CLR_INVALID;
  COLORREF inBitmap = CLR_INVALID;
  ScriptedHandler handler(ws, [&](HWND dialog) {
    ui::CStartupSplash::OpenSplash(ws, ws.MainWindow());
    ASSERT_NE(ui::CStartupSplash::activeSplash, nullptr);
    const HWND splash = ws.HandleOf(ui::CStartupSplash::activeSplash->Window());
    RECT client{};
    ::GetClientRect(splash, &client);
    size = {client.right, client.bottom};
    const HDC dc = ::GetDC(splash);
    drawn = ::GetPixel(dc, 150, 40);
    ::ReleaseDC(splash, dc);
    const auto bitmap = static_cast<HBITMAP>(::LoadImageW(::GetModuleHandleW(nullptr),
                                                          MAKEINTRESOURCEW(ui::kSplashBitmap),
                                                          IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    const HDC memory = ::CreateCompatibleDC(nullptr);
    const HGDIOBJ previous = ::SelectObject(memory, bitmap);
    inBitmap = ::GetPixel(memory, 150, 40);
    ::SelectObject(memory, previous);
    ::DeleteDC(memory);
    ::DeleteObject(bitmap);
    ::SetTimer(dialog, 1, 50, nullptr);
  });
  handler.onTimer = [&](int id) {
    if (id == 1 && ui::CStartupSplash::activeSplash == nullptr) ws.EndDialog(ws.MainWindow(), 0);
  };
  EXPECT_EQ(ws.RunModalDialog(ui::StatusDialog(), handler), 0);
  EXPECT_EQ(size.cx, 300);
  EXPECT_EQ(size.cy, 212);
  EXPECT_NE(inBitmap, CLR_INVALID);
  EXPECT_EQ(drawn, inBitmap);
}

// The worker ends the application from its own thread: the dialog's run ends with its code,
// and a later end changes nothing.
TEST_F(Win32WindowSystemTest, AnEndFromAnotherThreadEndsTheRunWithItsCode) {
  std::thread worker;
  ScriptedHandler handler(ws, [&](HWND) {
    worker = std::thread([this] {
      session.App().Exit(3);
      session.App().Exit(4);
    });
  });
  const int result = ws.RunModalDialog(ui::StatusDialog(), handler);
  worker.join();
  EXPECT_EQ(result, 3);
  EXPECT_TRUE(session.App().ExitRequested());
  EXPECT_EQ(session.App().ExitCode(), 3);
}

}  // namespace
}  // namespace vask::test
