#include "ui/tray_icon.h"

#include <algorithm>

namespace vask::ui {
namespace {

// The tray menu's first popup, if the menu can be loaded and has one.
std::optional<MenuPopup> FirstPopup(WindowSystem& ws, std::uint32_t menuId) {
  std::optional<MenuResource> menu = ws.LoadMenu(static_cast<int>(menuId));
  if (!menu || menu->popups.empty()) return std::nullopt;
  return menu->popups.front();
}

}  // namespace

std::int32_t CTrayIcon::InstallIcon(WindowId owner, unsigned callbackMessage, std::string_view tip,
                                    IconHandle icon, std::uint32_t iconId) {
  iconInstalled = owner != kNoWindow && ws_.IsWindow(owner) ? 1 : 0;
  if (iconInstalled == 0) return 0;
  notifyRecord.recordSize = sizeof(NotifyIconRecord);
  notifyRecord.owner = owner;
  notifyRecord.iconId = iconId;
  notifyRecord.flags = kNotifyFlagsAll;
  notifyRecord.callbackMessage = callbackMessage;
  notifyRecord.icon = icon;
  // Cut to the record's room, the terminating zero kept.
  const std::size_t length = std::min(tip.size(), kTipCapacity - 1);
  notifyRecord.tip.fill('\0');
  std::copy_n(tip.begin(), length, notifyRecord.tip.begin());
  iconInstalled = ws_.NotifyIcon(kNotifyAdd, notifyRecord) ? 1 : 0;
  return iconInstalled;
}

// The answer counts: a notification area that appears after the start takes the icon here,
// and the owner may hide behind it only from then on.
void CTrayIcon::RefreshIcon() {
  notifyRecord.flags = kNotifyFlagsAll;
  iconInstalled = ws_.NotifyIcon(kNotifyAdd, notifyRecord) ? 1 : 0;
}

void CTrayIcon::DeleteIcon() {
  if (iconInstalled == 0) return;
  notifyRecord.flags = 0;
  ws_.NotifyIcon(kNotifyDelete, notifyRecord);
  iconInstalled = 0;
}

long CTrayIcon::OnIconNotify(long iconId, long mouse) {
  if (iconId != static_cast<long>(notifyRecord.iconId)) return 0;
  const unsigned message = static_cast<unsigned>(mouse) & 0xFFFFu;
  if (message == kMouseLeftDoubleClick) {
    const std::optional<MenuPopup> popup = FirstPopup(ws_, notifyRecord.iconId);
    if (!popup || popup->items.empty()) return 0;
    ws_.SetForegroundWindow(notifyRecord.owner);
    ws_.SendMessage(notifyRecord.owner, kCommandMessage, popup->items.front().command, 0);
    return 1;
  }
  if (message == kMouseRightButtonUp) {
    const std::optional<MenuPopup> popup = FirstPopup(ws_, notifyRecord.iconId);
    if (!popup) return 0;
    ws_.SetForegroundWindow(notifyRecord.owner);
    ws_.TrackPopupMenu(*popup, notifyRecord.owner);
    ws_.PostMessage(notifyRecord.owner, kUserMessage, 0, 0);
  }
  return 1;
}

}  // namespace vask::ui
