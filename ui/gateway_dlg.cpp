#include "ui/gateway_dlg.h"

#include <cstdio>

#include "state/com_state_text.h"
#include "state/service_ports.h"
#include "state/time_stamp.h"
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
  if (showRequests_ != nullptr) {
    ws_.WatchReadable(window_, showRequests_->Fd(), kShowRequestMessage);
  }
  const Result<void> started =
      service_.Start([this] { AppendLog(gateway_.state.messageBoard.TakeLogLines()); },
                     NothingToServe::StaysShown);
  if (!started) {
    if (gateway_.app.ExitRequested()) return true;  // the application is ending
    ShowStartFailure(started.Error());
  }
  RefreshIcon();
  return true;
}

void CGatewayDlg::OnPaint() {
  RefreshIcon();
  ws_.SetControlText(window_, kLocalIpEdit, gateway_.state.localIpText.Get());
  ws_.SetTimer(window_, kRefreshTimer, kRefreshTimerMs);
}

void CGatewayDlg::OnTimer(int /*id*/) {
  Refresh();
}

long CGatewayDlg::OnMessage(unsigned message, long first, long second) {
  if (message == kTrayCallbackMessage) return trayIcon.OnIconNotify(first, second);
  if (message == kShowRequestMessage) {
    if (showRequests_ != nullptr && showRequests_->Take() > 0) Show();
    return 1;
  }
  if (message == kCloseMessage) {
    Close();
    return 1;
  }
  if (message != kCommandMessage) return 0;
  switch (first) {
    case kOkCommand:
    case kCancelCommand:
      return 1;  // one key must not stop the gateway for every client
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
  RefreshIcon();
  const int displaySlot = gateway_.slots.selection.DisplaySlot();
  for (int slot = 0; slot < slotCount; ++slot) {
    char marker[32] = "";
    if (displaySlot == slot) std::snprintf(marker, sizeof marker, "Change to slot %d", slot);
    ws_.SetControlText(window_, kFirstSlotMarker + slot, marker);
    ws_.SetControlText(window_, kFirstSlotEdit + slot,
                       gateway_.slots.table.moduleName[SlotIndex(slot)].Get());
  }
  RefreshIcon();
}

// Without the tray icon nothing would be left on the screen to bring the window back.
void CGatewayDlg::Hide() {
  RefreshIcon();
  if (trayIcon.IconInstalled() == 0) return;
  ws_.KillTimer(window_, kRefreshTimer);
  ws_.ShowWindow(window_, false);
}

// Brings the window back whatever became of it: hidden, minimised or behind others.
void CGatewayDlg::Show() {
  RefreshIcon();
  ws_.SetControlText(window_, kLocalIpEdit, gateway_.state.localIpText.Get());
  ws_.RestoreWindow(window_);
  ws_.SetForegroundWindow(window_);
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

void CGatewayDlg::Close() {
  ws_.KillTimer(window_, kRefreshTimer);
  service_.Stop();
  ws_.EndDialog(window_, kCancelCommand);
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

void CGatewayDlg::RefreshIcon() {
  trayIcon.RefreshIcon();
  const bool installed = trayIcon.IconInstalled() != 0;
  if (installed == hideEnabled_) return;
  hideEnabled_ = installed;
  ws_.EnableControl(window_, kHideButton, installed);
}

// The texts of the failed listeners are in the log already; the cause stands under them. It
// is no text of the gateway's own, so standard output (which has it on standard error) does
// not get it.
void CGatewayDlg::ShowStartFailure(const std::string& cause) {
  ws_.ListAppend(window_, kLogList, TimeStampPrefix(gateway_.clock) + cause);
}

void CGatewayDlg::SetStateText(int control, PortStateIndex index) {
  const char* text = ComStateText(gateway_.state.comState[index]);
  if (text != nullptr) ws_.SetControlText(window_, control, text);
}

}  // namespace vask::ui
