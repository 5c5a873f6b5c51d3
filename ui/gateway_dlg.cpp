#include "ui/gateway_dlg.h"

#include <cstdio>

#include "state/com_state_text.h"
#include "state/service_ports.h"
#include "ui/startup_splash.h"

namespace vask::ui {

CGatewayDlg::CGatewayDlg(WindowSystem& ws, GatewayService& service, LogMirror mirror)
    : ws_(ws),
      service_(service),
      gateway_(service.Context()),
      mirror_(std::move(mirror)),
      trayIcon(ws),
      applicationIcon(ws.LoadIcon(kApplicationIcon, 32)) {}

CGatewayDlg::~CGatewayDlg() {
  service_.StopWorker();
  // The worker's last texts (a closing line before its exit) reach the mirror still.
  const std::vector<std::string> last = LogListLines(gateway_.state.messageBoard.TakeLogLines());
  if (mirror_ && !last.empty()) mirror_(last);
}

bool CGatewayDlg::OnInitDialog(WindowId self) {
  window_ = self;
  CStartupSplash::OpenSplash(ws_, window_);
  gateway_.clock.PauseMs(kSplashPauseMs);
  ws_.SetIcons(window_, applicationIcon, applicationIcon);
  ws_.CenterWindow(window_);
  trayIcon.InstallIcon(window_, kTrayCallbackMessage, kTrayTip,
                       ws_.LoadIcon(kApplicationIcon, kTrayIconSize), kTrayMenu);
  const bool serving =
      service_.Start([this] { AppendLog(gateway_.state.messageBoard.TakeLogLines()); });
  if (!serving) return true;  // the application is ending
  trayIcon.RefreshIcon();
  return true;
}

void CGatewayDlg::OnPaint() {
  trayIcon.RefreshIcon();
  ws_.SetControlText(window_, kLocalIpEdit, gateway_.state.localIpText.Get());
  ws_.SetTimer(window_, kRefreshTimer, kRefreshTimerMs);
}

void CGatewayDlg::OnTimer(int /*id*/) {
  Refresh();
}

long CGatewayDlg::OnMessage(unsigned message, long first, long second) {
  if (message == kTrayCallbackMessage) return trayIcon.OnIconNotify(first, second);
  if (message != kCommandMessage) return 0;
  switch (first) {
    case kExitButton:
      Exit();
      return 1;
    case kClearButton:
      Clear();
      return 1;
    case kHideButton:
      Hide();
      return 1;
    case kShowCommand:
      Show();
      return 1;
    default:
      return 0;
  }
}

// The log takes the board's ordered record where the mailboxes' compare-and-copy of COM1 stood;
// the two later compare-and-copy steps have nothing left to add.
void CGatewayDlg::Refresh() {
  SetStateText(kCom1Edit, kBackplaneService.stateIndex);
  AppendLog(gateway_.state.messageBoard.TakeLogLines());
  SetStateText(kCom3Edit, kSerialService.stateIndex);
  ws_.SetControlText(window_, kTimerStatic, gateway_.state.messageBoard.TimerText());
  trayIcon.RefreshIcon();
  const int displaySlot = gateway_.slots.selection.DisplaySlot();
  for (int slot = 0; slot < slotCount; ++slot) {
    char marker[32] = "";
    if (displaySlot == slot) std::snprintf(marker, sizeof marker, "Change to slot %d", slot);
    ws_.SetControlText(window_, kFirstSlotMarker + slot, marker);
    ws_.SetControlText(window_, kFirstSlotEdit + slot,
                       gateway_.slots.table.moduleName[SlotIndex(slot)].Get());
  }
  trayIcon.RefreshIcon();
}

void CGatewayDlg::Hide() {
  trayIcon.RefreshIcon();
  ws_.KillTimer(window_, kRefreshTimer);
  ws_.ShowWindow(window_, false);
}

void CGatewayDlg::Show() {
  trayIcon.RefreshIcon();
  ws_.SetControlText(window_, kLocalIpEdit, gateway_.state.localIpText.Get());
  ws_.ShowWindow(window_, true);
}

void CGatewayDlg::Clear() {
  for (int i = ws_.ListCount(window_, kLogList) - 1; i >= 0; --i) {
    ws_.ListDelete(window_, kLogList, i);
  }
}

void CGatewayDlg::Exit() {
  ws_.KillTimer(window_, kRefreshTimer);
  service_.Stop();
  gateway_.clock.PauseMs(kExitPauseMs);
  gateway_.app.Exit(kExitStatus);
}

std::vector<std::string> LogListLines(LogLines taken) {
  if (taken.dropped > 0) {
    taken.lines.insert(taken.lines.begin(), DroppedLinesText(taken.dropped));
  }
  return std::move(taken.lines);
}

void CGatewayDlg::AppendLog(LogLines taken) {
  const std::vector<std::string> lines = LogListLines(std::move(taken));
  for (const std::string& line : lines) {
    ws_.ListAppend(window_, kLogList, line);
    if (static_cast<std::size_t>(ws_.ListCount(window_, kLogList)) > kLogListLimit) {
      ws_.ListDelete(window_, kLogList, 0);
    }
  }
  if (mirror_ && !lines.empty()) mirror_(lines);
}

void CGatewayDlg::SetStateText(int control, PortStateIndex index) {
  const char* text = ComStateText(gateway_.state.comState[index]);
  if (text != nullptr) ws_.SetControlText(window_, control, text);
}

}  // namespace vask::ui
