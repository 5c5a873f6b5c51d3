#pragma once
// A window system for tests: windows, controls, list boxes, timers and the notification area
// as plain data; every call recorded as one line of text, in order; resources that a test
// can take away; messages posted until the test delivers them.
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/window_system.h"

namespace vask::test {

class FakeWindowSystem final : public ui::WindowSystem {
 public:
  struct Window {
    ui::WindowHandler* handler = nullptr;
    bool visible = false;
    bool minimised = false;  // by the operator; only a restore undoes it
    bool centred = false;
    std::optional<int> ended;  // the result the modal run ended with
    int width = 0;
    int height = 0;
    ui::WindowId owner = ui::kNoWindow;
    std::map<int, std::string> texts;              // control id: its text
    std::map<int, std::deque<std::string>> lists;  // list box id: its lines
    std::map<int, int> timers;                     // running timers: id, interval
    std::set<int> disabled;                        // controls that take no clicks
    int bitmapsDrawn = 0;
  };

  // What RunModalDialog does while the dialog runs (after its initialisation and first paint).
  std::function<void(ui::WindowId dialog)> whileModal;

  bool trayAvailable = true;
  std::optional<ui::MenuResource> menu = ui::TrayMenu();
  std::optional<ui::Bitmap> splash = ui::Bitmap{ui::kSplashBitmap, 300, 212};

  int RunModalDialog(const ui::DialogTemplate& dialog, ui::WindowHandler& handler) override;
  void EndDialog(ui::WindowId dialog, int result) override;
  ui::WindowId CreatePopup(int width, int height, ui::WindowId owner,
                           ui::WindowHandler& handler) override;
  void DestroyWindow(ui::WindowId window) override;
  bool IsWindow(ui::WindowId window) override { return windows_.count(window) != 0; }
  void ShowWindow(ui::WindowId window, bool show) override;
  void RestoreWindow(ui::WindowId window) override;
  void CenterWindow(ui::WindowId window) override;
  void SetForegroundWindow(ui::WindowId window) override;
  void UpdateWindow(ui::WindowId window) override;
  void SetIcons(ui::WindowId window, ui::IconHandle big, ui::IconHandle small) override;
  ui::WindowId MainWindow() override { return mainWindow_; }

  void SetControlText(ui::WindowId window, int control, std::string_view text) override;
  int ListAppend(ui::WindowId window, int control, std::string_view line) override;
  int ListCount(ui::WindowId window, int control) override;
  void ListDelete(ui::WindowId window, int control, int index) override;
  void EnableControl(ui::WindowId window, int control, bool enabled) override;

  void SetTimer(ui::WindowId window, int id, int intervalMs) override;
  void KillTimer(ui::WindowId window, int id) override;

  bool NotifyIcon(int operation, const ui::NotifyIconRecord& record) override;

  ui::IconHandle LoadIcon(int group, int size) override;
  std::optional<ui::MenuResource> LoadMenu(int id) override;
  void TrackPopupMenu(const ui::MenuPopup& popup, ui::WindowId owner) override;
  std::optional<ui::Bitmap> LoadBitmap(int id) override;
  bool DrawBitmap(ui::WindowId window, const ui::Bitmap& bitmap) override;

  void PostMessage(ui::WindowId window, unsigned message, long first, long second) override;
  long SendMessage(ui::WindowId window, unsigned message, long first, long second) override;
  void WatchReadable(ui::WindowId window, int fd, unsigned message) override;

  // Test side. The first half of a modal run: created, initialised, overdue timers, shown,
  // painted; the second: destroyed.
  ui::WindowId OpenDialog(const ui::DialogTemplate& dialog, ui::WindowHandler& handler);
  void CloseDialog(ui::WindowId dialog);
  const std::vector<std::string>& Calls() const { return calls_; }
  void ForgetCalls() { calls_.clear(); }
  Window* Find(ui::WindowId window);
  std::vector<std::string> LogLines(ui::WindowId dialog);  // list box 1013
  // A tick of a running timer: false when it is not running.
  bool FireTimer(ui::WindowId window, int id);
  void Paint(ui::WindowId window);
  // A click on a dialog button, as the command message it sends; none on a disabled one.
  long Click(ui::WindowId dialog, int button);
  // The operator's keys and close box, each with the default the window system gives it when
  // the handler leaves it: the end of the modal run.
  void PressEnter(ui::WindowId dialog) {
    KeyOrDefault(dialog, ui::kCommandMessage, ui::kOkCommand);
  }
  void PressEscape(ui::WindowId dialog) {
    KeyOrDefault(dialog, ui::kCommandMessage, ui::kCancelCommand);
  }
  void ClickCloseBox(ui::WindowId dialog) { KeyOrDefault(dialog, ui::kCloseMessage, 0); }
  void Minimise(ui::WindowId window);
  // The popup menu on the screen, if any, and the operator's choice of its item index.
  const std::optional<ui::MenuPopup>& OpenMenu() const { return openMenu_; }
  long ChooseMenuItem(std::size_t index);
  // A watched descriptor became readable: its window is told. False when none watches it.
  bool Readable(int fd);
  int WatchedFd(ui::WindowId window) const;  // -1 when the window watches none
  // Delivers the messages posted so far; how many there were.
  int DeliverPosted();
  // The icons in the notification area, with their tips.
  const std::map<std::pair<ui::WindowId, std::uint32_t>, std::string>& TrayIcons() const {
    return tray_;
  }
  int WindowsCreated() const { return nextId_ - 1; }

 private:
  struct Posted {
    ui::WindowId window;
    unsigned message;
    long first;
    long second;
  };
  void Record(std::string call) { calls_.push_back(std::move(call)); }
  void KeyOrDefault(ui::WindowId dialog, unsigned message, long first);

  std::map<ui::WindowId, Window> windows_;
  ui::WindowId nextId_ = 1;
  ui::WindowId mainWindow_ = ui::kNoWindow;
  std::vector<std::string> calls_;
  std::deque<Posted> posted_;
  std::map<std::pair<ui::WindowId, std::uint32_t>, std::string> tray_;
  std::optional<ui::MenuPopup> openMenu_;
  ui::WindowId menuOwner_ = ui::kNoWindow;
  std::map<int, std::pair<ui::WindowId, unsigned>> watched_;  // descriptor: window, message
};

}  // namespace vask::test
