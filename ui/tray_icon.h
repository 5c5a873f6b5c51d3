#pragma once
// The notification-area icon: kept present with the tip "online" while the application runs;
// a double-click on it becomes the owner's "SHOW" command, the right button shows the menu
// that holds it.
#include <cstdint>
#include <string_view>

#include "ui/window_system.h"

namespace vask::ui {

inline constexpr unsigned kTrayCallbackMessage = 1225;
inline constexpr std::string_view kTrayTip = "online";

class CTrayIcon {
 public:
  explicit CTrayIcon(WindowSystem& ws) : ws_(ws) {}
  ~CTrayIcon() { DeleteIcon(); }
  CTrayIcon(const CTrayIcon&) = delete;
  CTrayIcon& operator=(const CTrayIcon&) = delete;

  // Nonzero when the icon was added. tip: at most 63 characters.
  std::int32_t InstallIcon(WindowId owner, unsigned callbackMessage, std::string_view tip,
                           IconHandle icon, std::uint32_t iconId);
  // Asks for the add again with the record as it stands; the answer says whether the icon is
  // installed from now on.
  void RefreshIcon();
  void DeleteIcon();
  // iconId: the icon the event is about; the low 16 bits of mouse: the mouse message.
  // 0 when not handled (another icon, or the menu is missing), else 1.
  long OnIconNotify(long iconId, long mouse);

  std::int32_t IconInstalled() const { return iconInstalled; }
  const NotifyIconRecord& Record() const { return notifyRecord; }

 private:
  WindowSystem& ws_;
  std::int32_t iconInstalled = 0;
  NotifyIconRecord notifyRecord{};
};

}  // namespace vask::ui
