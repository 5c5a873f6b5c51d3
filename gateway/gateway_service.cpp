#include "gateway/gateway_service.h"

#include <system_error>

#include "platform/diagnostics.h"
#include "platform/exit_codes.h"
#include "ports/close_client.h"

namespace vask {

Result<void> GatewayService::Start(const std::function<void()>& showListenerLines,
                                   NothingToServe nothingToServe) {
  gateway_.slots.table.configState.fill(kConfigStartup);
  const ServiceStart start = StartServers(gateway_, network_);
  showListenerLines();
  if (start.ServesNothing()) {
    const std::string cause = NothingToServeText(start);
    diag::Error("{}", cause);
    // Running on headless would look like a working gateway to whoever started it.
    if (nothingToServe == NothingToServe::EndsTheApplication) gateway_.app.Exit(kCannotServe);
    return Failure{cause};
  }
  try {
    workers_.Start(
        [this](const WorkerPorts& ports, std::stop_token stop) { Work(ports, std::move(stop)); });
  } catch (const std::system_error& failed) {
    gateway_.app.Exit(kEndedAsAsked);  // without a worker there is nothing to serve
    return Failure{std::string("the worker thread cannot be made: ") + failed.what()};
  }
  return {};
}

void GatewayService::Work(const WorkerPorts& ports, std::stop_token stop) {
  WorkerLoop(gateway_, services_, stop, ports);
  // Only the quit command ends the loop with the application running and no stop asked; the
  // worker that ended the other one runs what follows.
  const bool quit = gateway_.state.quitRequested != 0 && !gateway_.app.ExitRequested();
  if (quit && !stop.stop_requested() && afterQuit_) afterQuit_();
}

void GatewayService::StopWorker() {
  workers_.StopAll();
}

void GatewayService::Stop() {
  StopWorker();
  gateway_.sockets.Cleanup();
  CloseEveryClientRecord(gateway_);
}

}  // namespace vask
