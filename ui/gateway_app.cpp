#include "ui/gateway_app.h"

#include <string>

#include "platform/line_writer.h"
#include "ui/show_requests.h"

namespace vask::ui {

bool CGatewayApp::InitInstance() {
  std::unique_ptr<CGatewayDlg> dialog = makeDialog_();
  if (!ClaimSingleInstance(lockPath_, self_, instanceLock_, SecondStart::AsksToShow)) {
    app_.Exit(0);  // another instance serves these ports; it only comes forward
    return false;
  }
  Result<ShowRequests> requests = ShowRequests::Listen(ShowRequestPath(lockPath_));
  if (requests) {
    dialog->ListenForShow(*requests);
  } else {
    StandardError().Write(std::string(kStandardErrorPrefix) +
                          "a second start cannot bring this window forward: " + requests.Error());
  }
  ws_.RunModalDialog(StatusDialog(), *dialog);
  dialog.reset();  // stops the worker, deletes the tray icon
  return false;
}

}  // namespace vask::ui
