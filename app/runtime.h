#pragma once
// One running gateway program: the platform layers, the state, the worker thread and the
// headless log, wired together from the options.
#include <csignal>
#include <memory>
#include <string>
#include <thread>

#include "app/options.h"
#include "app/process_application.h"
#include "app/restartable_socket_layer.h"
#include "context/gateway_context.h"
#include "gateway/gateway_services.h"
#include "platform/result.h"
#include "slots/settings_store.h"
#include "slots/slot_io_store.h"
#include "state/slot_table.h"
#include "views/headless_log.h"
#include "views/operator_views.h"

namespace vask::app {

// SIGINT, SIGTERM and SIGHUP are taken by the main thread alone: blocked before any other thread
// exists, so that every thread inherits the mask and none is interrupted by them.
void BlockShutdownSignals();
sigset_t ShutdownSignals();  // SIGINT, SIGTERM and SIGHUP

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

  // configState 6 for every slot, the network, the two listener lines, the worker thread.
  void Start();
  // Refreshes the log at the status window's pace until SIGINT, SIGTERM or SIGHUP arrives.
  void ServeUntilSignal();
  // Stops the worker first, so that nothing overlaps it, then closes the three client records
  // as the Exit button does, prints the last texts and ends the process with code 0.
  [[noreturn]] void Shutdown();

  // What the status window starts and shows in place of Start and ServeUntilSignal.
  Gateway& Context() { return gateway_; }
  RequestServices& Services() { return services_; }
  views::HeadlessLog& Log() { return log_; }
  const NetworkConfig& Network() const { return network_; }

 private:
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
  std::jthread worker_;
};

}  // namespace vask::app
