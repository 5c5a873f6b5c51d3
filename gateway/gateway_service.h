#pragma once
// The one start and stop of a gateway. The headless program and the status dialog each call
// it between steps of their own (the dialog's splash and tray icon, the headless log's last
// lines), so both modes start and end the gateway the same way.
#include <functional>
#include <stop_token>

#include "context/gateway_context.h"
#include "gateway/network_startup.h"
#include "gateway/port_workers.h"
#include "gateway/worker_loop.h"
#include "platform/result.h"

namespace vask {

// What a start that can listen on no service port does: the headless program ends with 1; the
// window stays with the failure in its log, since an operator looks there.
enum class NothingToServe { EndsTheApplication, StaysShown };

class GatewayService {
 public:
  // afterQuit runs on the worker thread once the quit command has ended the service: the
  // headless program ends there (with 0), while the window stays without one.
  GatewayService(Gateway& gateway, RequestServices& services, const NetworkConfig& network,
                 std::function<void()> afterQuit = {})
      : gateway_(gateway),
        services_(services),
        network_(network),
        afterQuit_(std::move(afterQuit)),
        workers_(gateway.bus, [&gateway] { gateway.sockets.Wake(); }) {
    gateway_.otherWorkers = &workers_;
  }
  ~GatewayService() { StopWorker(); }
  GatewayService(const GatewayService&) = delete;
  GatewayService& operator=(const GatewayService&) = delete;

  // configState 6 for every slot, the network and its three listeners, then showListenerLines
  // (the caller's log takes the listener results of port 10000 and then of port 10003), then
  // the workers, one for each COM port. The failure, with its cause, when the gateway does not
  // run: no service port listens (said on standard error; the application ends with 1 unless
  // nothingToServe says it stays) or a worker thread cannot be made (it ends with 0, as there
  // is nothing to serve).
  Result<void> Start(const std::function<void()>& showListenerLines,
                     NothingToServe nothingToServe = NothingToServe::EndsTheApplication);
  // Cancels the running exchanges, which would hold a worker to their timeout, then stops both
  // workers and waits for them. Nothing when no worker runs.
  void StopWorker();
  // Both workers stopped first, so that nothing overlaps them, then the socket layer released
  // and the three client records closed in the order of the operator's Exit.
  void Stop();

  Gateway& Context() { return gateway_; }

 private:
  void Work(const WorkerPorts& ports, std::stop_token stop);  // a worker thread

  Gateway& gateway_;
  RequestServices& services_;
  NetworkConfig network_;
  std::function<void()> afterQuit_;
  PortWorkers workers_;
};

}  // namespace vask
