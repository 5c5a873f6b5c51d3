#include "ui/gateway_app.h"

#include <iostream>

namespace vask::ui {

bool CGatewayApp::InitInstance() {
  std::unique_ptr<CGatewayDlg> dialog = makeDialog_();
  instanceLock_ = InstanceLock::Claim(lockPath_);
  if (instanceLock_.Result() == InstanceClaim::HeldElsewhere) {
    app_.Exit(0);  // another instance serves these ports; it is not disturbed
    return false;
  }
  if (instanceLock_.Result() == InstanceClaim::Unavailable) {
    std::cerr << "vask-gateway: runs without the single-instance check: " << instanceLock_.Error()
              << "\n";
  }
  ws_.RunModalDialog(StatusDialog(), *dialog);
  dialog.reset();  // stops the worker, deletes the tray icon
  return false;
}

}  // namespace vask::ui
