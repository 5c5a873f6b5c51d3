#include "ui/gateway_app.h"

namespace vask::ui {

bool CGatewayApp::InitInstance() {
  std::unique_ptr<CGatewayDlg> dialog = makeDialog_();
  if (!ClaimSingleInstance(lockPath_, instanceLock_)) {
    app_.Exit(0);  // another instance serves these ports; it is not disturbed
    return false;
  }
  ws_.RunModalDialog(StatusDialog(), *dialog);
  dialog.reset();  // stops the worker, deletes the tray icon
  return false;
}

}  // namespace vask::ui
