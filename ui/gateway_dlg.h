#pragma once
// The status dialog: starts the gateway, shows the controller's address, the
// COM1 and COM3 states, the module in each slot and the running log, and offers Hide, Show
// (from the tray icon), Clear and Exit.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "gateway/gateway_service.h"
#include "ui/tray_icon.h"
#include "ui/window_system.h"

namespace vask::ui {

inline constexpr int kRefreshTimer = 10;
inline constexpr int kRefreshTimerMs = 500;
inline constexpr std::uint32_t kSplashPauseMs = 4000;
inline constexpr std::uint32_t kExitPauseMs = 1000;
inline constexpr int kExitStatus = 1;
inline constexpr std::size_t kLogListLimit = 100'000;  // lines; the oldest go first
inline constexpr int kTrayIconSize = 16;
inline constexpr unsigned kShowRequestMessage = kUserMessage + 1;  // a second start's request

// Where a second start's requests to show the window arrive: readable while one waits.
class ShowRequestSource {
 public:
  virtual ~ShowRequestSource() = default;
  virtual int Fd() const = 0;
  virtual int Take() = 0;  // reads every request waiting: how many asked to show
};

// Every line the log list receives also goes here (the program writes it to standard output).
using LogMirror = std::function<void(const std::vector<std::string>& lines)>;

// The log list's lines of one take: the line that counts the dropped ones first.
std::vector<std::string> LogListLines(LogLines taken);

class CGatewayDlg final : public WindowHandler {
 public:
  CGatewayDlg(WindowSystem& ws, GatewayService& service, LogMirror mirror = {});
  // Stops and joins the worker, then the tray icon goes.
  ~CGatewayDlg() override;

  // Before the run: a second start's requests to show come from here.
  void ListenForShow(ShowRequestSource& requests) { showRequests_ = &requests; }
  CGatewayDlg(const CGatewayDlg&) = delete;
  CGatewayDlg& operator=(const CGatewayDlg&) = delete;

  bool OnInitDialog(WindowId self) override;
  void OnPaint() override;
  void OnTimer(int id) override;
  long OnMessage(unsigned message, long first, long second) override;

  void Refresh();
  void Hide();
  void Show();
  void Clear();
  void Exit();
  // The close box: the orderly stop of Exit, then the end of the run.
  void Close();

  WindowId Window() const { return window_; }
  const CTrayIcon& TrayIcon() const { return trayIcon; }

 private:
  void AppendLog(LogLines taken);
  void SetStateText(int control, PortStateIndex index);
  // The tray icon asked for again, and Hide enabled exactly while it is there.
  void RefreshIcon();
  void ShowStartFailure(const std::string& cause);

  WindowSystem& ws_;
  GatewayService& service_;
  Gateway& gateway_;  // the service's
  LogMirror mirror_;
  WindowId window_ = kNoWindow;
  ShowRequestSource* showRequests_ = nullptr;
  bool hideEnabled_ = true;  // as the template has the button

  CTrayIcon trayIcon;
  IconHandle applicationIcon = kNoIcon;
};

}  // namespace vask::ui
