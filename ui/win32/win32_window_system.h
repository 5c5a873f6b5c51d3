#pragma once
// The window system on Win32: the dialog built in memory from ui/'s resource table and run by
// the dialog manager, popups of a window class of our own, the shell's notification area, and
// the icons and bitmap of the program's resources. Every call comes on the thread that runs the
// dialog. Texts are UTF-8 here and wide at every Win32 call.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/window_system.h"

struct HWND__;
struct HDC__;
struct HICON__;
struct HBITMAP__;

namespace vask::ui::win32 {

struct Win32Procedures;

class Win32WindowSystem final : public WindowSystem {
 public:
  Win32WindowSystem();
  ~Win32WindowSystem() override;
  Win32WindowSystem(const Win32WindowSystem&) = delete;
  Win32WindowSystem& operator=(const Win32WindowSystem&) = delete;

  int RunModalDialog(const DialogTemplate& dialog, WindowHandler& handler) override;
  void EndDialog(WindowId dialog, int result) override;
  WindowId CreatePopup(int width, int height, WindowId owner, WindowHandler& handler) override;
  void DestroyWindow(WindowId window) override;
  bool IsWindow(WindowId window) override;
  void ShowWindow(WindowId window, bool show) override;
  void RestoreWindow(WindowId window) override;
  void CenterWindow(WindowId window) override;
  void SetForegroundWindow(WindowId window) override;
  void UpdateWindow(WindowId window) override;
  void SetIcons(WindowId window, IconHandle big, IconHandle small) override;
  WindowId MainWindow() override { return mainWindow_; }

  void SetControlText(WindowId window, int control, std::string_view text) override;
  int ListAppend(WindowId window, int control, std::string_view line) override;
  int ListCount(WindowId window, int control) override;
  void ListDelete(WindowId window, int control, int index) override;
  void EnableControl(WindowId window, int control, bool enabled) override;

  void SetTimer(WindowId window, int id, int intervalMs) override;
  void KillTimer(WindowId window, int id) override;

  bool NotifyIcon(int operation, const NotifyIconRecord& record) override;

  IconHandle LoadIcon(int group, int size) override;
  std::optional<MenuResource> LoadMenu(int id) override;
  // The menu runs the system's menu loop until it closes; the chosen item's command is posted
  // to owner, so it arrives once the menu has gone.
  void TrackPopupMenu(const MenuPopup& popup, WindowId owner) override;
  std::optional<Bitmap> LoadBitmap(int id) override;
  bool DrawBitmap(WindowId window, const Bitmap& bitmap) override;

  void PostMessage(WindowId window, unsigned message, long first, long second) override;
  long SendMessage(WindowId window, unsigned message, long first, long second) override;
  // Nothing is watched by descriptor here: a second start on Windows brings the running window
  // forward itself.
  void WatchReadable(WindowId window, int fd, unsigned message) override;

  // The window's handle, null when it is not one of ours.
  HWND__* HandleOf(WindowId window) const;

 private:
  friend struct Win32Procedures;  // the window procedures, which reach the records below
  struct Window {
    HWND__* hwnd = nullptr;
    WindowHandler* handler = nullptr;
    HDC__* paintDc = nullptr;  // while its paint runs
  };
  WindowId Add(HWND__* hwnd, WindowHandler& handler);
  void Forget(WindowId id);
  Window* Find(WindowId id);
  WindowId IdOf(HWND__* hwnd) const;
  HWND__* Control(WindowId window, int control) const;
  void WidenList(HWND__* list, const std::wstring& line);

  std::map<WindowId, Window> windows_;
  WindowId nextId_ = 1;
  WindowId mainWindow_ = kNoWindow;
  std::vector<HICON__*> icons_;  // IconHandle n is icons_[n - 1]
  std::map<int, HBITMAP__*> bitmaps_;
  // The icons added and not deleted, by owner and icon id: the owner's handle, which the
  // delete needs when the owner has gone.
  std::map<std::pair<WindowId, std::uint32_t>, HWND__*> trayIcons_;
  std::map<HWND__*, int> listExtents_;  // the widest line of each list, in pixels
};

}  // namespace vask::ui::win32
