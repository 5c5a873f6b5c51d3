#pragma once
// The application object: refuses a second instance for the same ports (asking the running one
// to show its window), then runs the status dialog for the whole life of the application.
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/application.h"
#include "ui/gateway_dlg.h"
#include "ui/single_instance.h"

namespace vask::ui {

class CGatewayApp {
 public:
  using DialogFactory = std::function<std::unique_ptr<CGatewayDlg>()>;

  CGatewayApp(WindowSystem& ws, Application& app, std::filesystem::path lockPath,
              InstanceOwner self, DialogFactory makeDialog)
      : ws_(ws),
        app_(app),
        lockPath_(std::move(lockPath)),
        self_(std::move(self)),
        makeDialog_(std::move(makeDialog)) {}

  // Start-up of the instance. False: the application ends once the dialog has ended.
  bool InitInstance();

 private:
  WindowSystem& ws_;
  Application& app_;
  std::filesystem::path lockPath_;
  InstanceOwner self_;
  DialogFactory makeDialog_;
  InstanceLock instanceLock_;  // held until the application ends
};

}  // namespace vask::ui
