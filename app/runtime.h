#pragma once
// One running gateway program: the platform layers, the state, the worker thread and the
// headless log, wired together from the options.
#include <functional>
#include <memory>
#include <string>

#include "app/options.h"
#include "app/process_application.h"
#include "context/gateway_context.h"
#include "gateway/gateway_service.h"
#include "gateway/gateway_services.h"
#include "platform/restartable_socket_layer.h"
#include "platform/result.h"
#include "slots/settings_store.h"
#include "slots/slot_io_store.h"
#include "state/slot_table.h"
#include "views/headless_log.h"
#include "views/operator_views.h"

namespace vask::app {

// Says on standard error why the gateway could not be made; the exit code for it.
int CannotStart(const std::string& why);

// Ends the process with code after its lines on standard error, waiting for them no longer
// than the last words do: returning from main would run the line writers' destructors, which
// wait for a reader that may have stalled.
[[noreturn]] void EndBeforeServing(int code);

class GatewayRuntime {
 public:
  // Fails with the reason when the serial backends cannot be made. window: the application
  // that ends the status window's event loop; without one the process ends.
  static Result<std::unique_ptr<GatewayRuntime>> Create(const Options& options,
                                                        Application* window = nullptr);

  GatewayRuntime(const Options& options, std::unique_ptr<SerialBus> bus,
                 Application* window = nullptr);
  GatewayRuntime(const GatewayRuntime&) = delete;
  GatewayRuntime& operator=(const GatewayRuntime&) = delete;

  // The gateway's start, with the two listener lines on the log, and then beforeServing, just
  // before the workers start; with nothing to serve the process ends with 1.
  void Start(const std::function<void()>& beforeServing = {});
  // Waits until SIGINT, SIGTERM or SIGHUP arrives, telling held-back warnings when they are
  // due; the log follows the board meanwhile.
  void ServeUntilSignal();
  // The gateway's stop (the worker first, then the three client records as the Exit button
  // closes them), the last texts, and the end of the process with code 0.
  [[noreturn]] void Shutdown();
  // The last lines of the log, the diagnostics and the trace, each within a short deadline: a
  // reader that stalls must not hold the end.
  void LastWords();

  // What the status window starts and shows in place of Start and ServeUntilSignal.
  GatewayService& Service() { return service_; }
  views::HeadlessLog& Log() { return log_; }

 private:
  std::function<void()> AfterQuit(const Application* window);

  NetworkConfig network_;
  SystemClock clock_;
  RestartableSocketLayer sockets_;
  std::unique_ptr<SerialBus> bus_;
  GatewayState state_;
  SlotTable table_;
  views::OperatorViews views_;  // before everything that takes the bus or the sockets
  SlotSelection selection_;
  SlotIoStore store_;
  SettingsStore settings_;
  SlotContext slots_;
  views::HeadlessLog log_;
  ProcessApplication processApp_;
  Application& app_;
  Gateway gateway_;
  GatewayServices services_;
  GatewayService service_;
};

}  // namespace vask::app
