/*
 * Gives windows, controls, timers and icons out as plain ids and handles, so no Qt type appears in
 * the signatures. A window lives from RunModalDialog or CreatePopup until it is ended or
 * destroyed, and its events go to the WindowHandler passed there, which must live as long. Where a
 * call finds no window for its id it does nothing, as SetTimer, or answers with false, 0 or -1.
 */
#pragma once
// The window system on Qt 6 Widgets. A QApplication must exist; every call comes on its thread.
// Controls carry their id as object name, so tests can find them.
#include <memory>

#include "ui/window_system.h"

namespace vask::ui::qt {

class QtWindowSystem final : public WindowSystem {
 public:
  QtWindowSystem();
  // Defined in the source file, where State is complete; unique_ptr cannot delete it from here.
  ~QtWindowSystem() override;
  // Timers, menus and queued messages hold this object's address, so it must not be copied and
  // must stay in place.
  QtWindowSystem(const QtWindowSystem&) = delete;
  QtWindowSystem& operator=(const QtWindowSystem&) = delete;

  // Returns only after the dialog has ended; the handler makes its calls meanwhile.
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
  WindowId MainWindow() override;

  void SetControlText(WindowId window, int control, std::string_view text) override;
  // Gives the new line's index, which shifts when an earlier line is deleted.
  int ListAppend(WindowId window, int control, std::string_view line) override;
  int ListCount(WindowId window, int control) override;
  void ListDelete(WindowId window, int control, int index) override;
  void EnableControl(WindowId window, int control, bool enabled) override;

  void SetTimer(WindowId window, int id, int intervalMs) override;
  void KillTimer(WindowId window, int id) override;

  bool NotifyIcon(int operation, const NotifyIconRecord& record) override;

  IconHandle LoadIcon(int group, int size) override;
  std::optional<MenuResource> LoadMenu(int id) override;
  void TrackPopupMenu(const MenuPopup& popup, WindowId owner) override;
  std::optional<Bitmap> LoadBitmap(int id) override;
  bool DrawBitmap(WindowId window, const Bitmap& bitmap) override;

  void PostMessage(WindowId window, unsigned message, long first, long second) override;
  long SendMessage(WindowId window, unsigned message, long first, long second) override;
  void WatchReadable(WindowId window, int fd, unsigned message) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vask::ui::qt
