#include "gateway/gateway_service.h"

#include <system_error>

#include "platform/diagnostics.h"
#include "platform/exit_codes.h"
#include "ports/close_client.h"

namespace vask {

bool GatewayService::Start(const std::function<void()>& showListenerLines) {
  gateway_.slots.table.configState.fill(kConfigStartup);
  const ServiceStart start = StartServers(gateway_, network_);
  showListenerLines();
  if (start.ServesNothing()) {
    // Running on would look like a working gateway to whoever started it.
    diag::Error("{}", NothingToServeText(start));
    gateway_.app.Exit(kCannotServe);
    return false;
  }
  try {
    worker_ = std::jthread(
        [this](std::stop_token stop) { WorkerLoop(gateway_, services_, std::move(stop)); });
  } catch (const std::system_error&) {
    gateway_.app.Exit(kEndedAsAsked);  // without a worker there is nothing to serve
    return false;
  }
  return true;
}

void GatewayService::StopWorker() {
  if (!worker_.joinable()) return;
  if (const Result<void> cancelled = gateway_.bus.CancelExchanges(); !cancelled) {
    diag::Warning("the end waits for the running exchange: {}", cancelled.Error());
  }
  worker_.request_stop();
  worker_.join();
}

void GatewayService::Stop() {
  StopWorker();
  gateway_.sockets.Cleanup();
  CloseEveryClientRecord(gateway_);
}

}  // namespace vask
