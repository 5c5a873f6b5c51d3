#pragma once
// What an operator may switch on to watch the gateway: --verbose (each request and reply on
// standard error), --trace FILE (the same with time stamps, in a file) and --status-http (the
// status page). Each watches through a layer put between the gateway and its sockets or its
// bus, and the status page is also told of the listeners and clients; with all of them off
// there is no layer and nobody is told, and the request path is the plain one.
#include <memory>
#include <string>
#include <vector>

#include "platform/line_writer.h"
#include "platform/result.h"
#include "views/connection_watch.h"
#include "views/exchange_counters.h"
#include "views/exchange_watch.h"
#include "views/request_counters.h"
#include "views/status_page.h"
#include "views/view_options.h"

namespace vask::views {

class OperatorViews {
 public:
  // selection is read only once the gateway runs: it may be made after the views.
  OperatorViews(const ViewOptions& options, SerialBus& bus, SocketLayer& sockets, Clock& clock,
                const GatewayState& state, const SlotTable& table, const SlotSelection& selection);
  ~OperatorViews();
  OperatorViews(const OperatorViews&) = delete;
  OperatorViews& operator=(const OperatorViews&) = delete;

  // What the gateway is to use: the real bus and sockets unless a view watches them.
  SerialBus& Bus() { return counting_ ? *counting_ : bus_; }
  SocketLayer& Sockets() { return watched_ ? *watched_ : sockets_; }
  // Who the gateway tells of its listeners and clients.
  ConnectionEvents& Events() { return connections_ ? *connections_ : NoConnectionEvents(); }

  // Opens the trace and starts the status page; the reason when one cannot.
  Result<void> Start();
  // Waits at most timeoutMs for the trace's queued lines to reach the file: the process may
  // end without running destructors.
  void DrainTrace(int timeoutMs) {
    if (trace_) trace_->Drain(timeoutMs);
  }
  // The log lines as they are printed, for the status page.
  void AddLogLines(const std::vector<std::string>& lines) { logTail_.Add(lines); }

 private:
  ViewOptions options_;
  SerialBus& bus_;
  SocketLayer& sockets_;
  const GatewayState& state_;
  const SlotTable& table_;
  const SlotSelection& selection_;
  Clock& clock_;
  UtcTime startTime_;
  LogTail logTail_;
  std::unique_ptr<CountingBus> counting_;
  std::unique_ptr<RequestCounters> requests_;
  std::unique_ptr<ConnectionWatch> connections_;
  std::unique_ptr<LineWriter> trace_;  // owns the file
  std::unique_ptr<WatchedSocketLayer> watched_;
  std::unique_ptr<StatusServer> status_;
};

}  // namespace vask::views
