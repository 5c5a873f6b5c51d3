#pragma once
// The window system as the operator interface uses it, by role: windows and their controls,
// list boxes, timers, the notification area, resources, drawing, messages and the event loop.
// The Qt implementation lives in ui/qt; tests use a fake that records every call.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/resources.h"

namespace vask::ui {

using WindowId = int;  // 0: no window
inline constexpr WindowId kNoWindow = 0;
using IconHandle = int;  // 0: no icon
inline constexpr IconHandle kNoIcon = 0;

// Message numbers, as the dialog and the tray icon exchange them.
inline constexpr unsigned kCloseMessage = 16;     // the close box
inline constexpr unsigned kCommandMessage = 273;  // first parameter: the command id
inline constexpr unsigned kUserMessage = 1024;
// The commands a dialog's keys send: Enter and Escape.
inline constexpr int kOkCommand = 1;
inline constexpr int kCancelCommand = 2;
inline constexpr unsigned kMouseLeftDoubleClick = 515;
inline constexpr unsigned kMouseRightButtonUp = 517;

// What a window of ours is told. Every call comes on the user-interface thread.
class WindowHandler {
 public:
  virtual ~WindowHandler() = default;
  // Creation of a popup window: -1 refuses it.
  virtual int OnCreate(WindowId /*self*/) { return 0; }
  // The dialog's own initialisation, after its controls exist and before it is shown.
  virtual bool OnInitDialog(WindowId /*self*/) { return true; }
  virtual void OnPaint() {}
  virtual void OnTimer(int /*id*/) {}
  // Sent and posted messages, commands included; 0 when not handled.
  virtual long OnMessage(unsigned /*message*/, long /*first*/, long /*second*/) { return 0; }
  // The window is gone; the handler may delete itself here and nothing touches it after.
  virtual void OnDestroyed() {}
};

// Notification-area operations.
inline constexpr int kNotifyAdd = 0;
inline constexpr int kNotifyDelete = 2;
inline constexpr std::uint32_t kNotifyFlagsAll = 7;  // callback message, icon and tip valid
inline constexpr std::size_t kTipCapacity = 64;      // characters with the terminating zero

// The notification icon's record, as the notification area reads it.
struct NotifyIconRecord {
  std::uint32_t recordSize = 0;
  WindowId owner = kNoWindow;
  std::uint32_t iconId = 0;
  std::uint32_t flags = 0;
  std::uint32_t callbackMessage = 0;
  IconHandle icon = kNoIcon;
  std::array<char, kTipCapacity> tip{};
};

struct Bitmap {
  int resourceId = 0;
  int width = 0;
  int height = 0;
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // Windows. A modal dialog is created from its template, initialised, shown and run until
  // it ends or the application ends; it is destroyed on return. Enter sends the command
  // kOkCommand, Escape kCancelCommand and the close box kCloseMessage; a handler that answers
  // 0 to one of them leaves it to the default, which ends the dialog.
  virtual int RunModalDialog(const DialogTemplate& dialog, WindowHandler& handler) = 0;
  // Ends the modal run of dialog with result.
  virtual void EndDialog(WindowId dialog, int result) = 0;
  // A borderless popup of the given size at (0, 0), owned by owner (may be none), shown.
  virtual WindowId CreatePopup(int width, int height, WindowId owner, WindowHandler& handler) = 0;
  virtual void DestroyWindow(WindowId window) = 0;
  virtual bool IsWindow(WindowId window) = 0;
  virtual void ShowWindow(WindowId window, bool show) = 0;
  // Shows the window, restored to its normal size when it was minimised.
  virtual void RestoreWindow(WindowId window) = 0;
  virtual void CenterWindow(WindowId window) = 0;
  virtual void SetForegroundWindow(WindowId window) = 0;
  // Paints the window now, before anything else is handled.
  virtual void UpdateWindow(WindowId window) = 0;
  virtual void SetIcons(WindowId window, IconHandle big, IconHandle small) = 0;
  virtual WindowId MainWindow() = 0;

  // Controls of a dialog.
  virtual void SetControlText(WindowId window, int control, std::string_view text) = 0;
  virtual int ListAppend(WindowId window, int control, std::string_view line) = 0;  // its index
  virtual int ListCount(WindowId window, int control) = 0;
  virtual void ListDelete(WindowId window, int control, int index) = 0;
  // A disabled control takes no clicks and shows so.
  virtual void EnableControl(WindowId window, int control, bool enabled) = 0;

  // Timers of a window: starting a running one restarts its interval.
  virtual void SetTimer(WindowId window, int id, int intervalMs) = 0;
  virtual void KillTimer(WindowId window, int id) = 0;

  // The notification area: true when the platform accepted the operation.
  virtual bool NotifyIcon(int operation, const NotifyIconRecord& record) = 0;

  // Resources; none when missing.
  virtual IconHandle LoadIcon(int group, int size) = 0;
  virtual std::optional<MenuResource> LoadMenu(int id) = 0;
  // Shows the popup at the cursor without waiting for a choice; the item chosen sends its
  // command to owner.
  virtual void TrackPopupMenu(const MenuPopup& popup, WindowId owner) = 0;
  virtual std::optional<Bitmap> LoadBitmap(int id) = 0;
  // Copies the whole bitmap to the window's point (0, 0); false when it cannot draw.
  virtual bool DrawBitmap(WindowId window, const Bitmap& bitmap) = 0;

  virtual void PostMessage(WindowId window, unsigned message, long first, long second) = 0;
  virtual long SendMessage(WindowId window, unsigned message, long first, long second) = 0;
  // While the descriptor is readable, the window is sent message with the descriptor as its
  // first parameter, from the event loop. For the window's life, or until the descriptor is
  // watched for another window.
  virtual void WatchReadable(WindowId window, int fd, unsigned message) = 0;
};

}  // namespace vask::ui
