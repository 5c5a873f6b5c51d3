/*
 * Builds the layers and sinks that the chosen options need, and leaves the rest null so that the
 * accessors fall back to the real bus and sockets. The constructor sets up the counting and
 * watching layers, since the gateway is given them before it runs; Start then opens the trace file
 * and the status server, which can fail. Each event reaches the sinks in the order they are added
 * here: counters, standard error, trace.
 */
#include "views/operator_views.h"

#include "state/service_ports.h"
#include "views/exchange_lines.h"

namespace vask::views {
namespace {

// Both functions keep references, so the state and the selection must outlive the watching layer.
// The selection is not read here, which lets it be made later.
ExchangeContext ContextOf(const GatewayState& state, const SlotSelection& selection) {
  return {[&state](SocketHandle s) {
            for (const ServicePort* service : kServicePorts) {
              const PortRecord& client = state.*service->client;
              // An inactive record is passed over even if it still holds the number, so a socket
              // in no active record gives 0 and goes unreported.
              if (client.active && client.socketHandle == s) return service->tcpPort;
            }
            return 0;
          },
          [&selection] { return selection.CurrentSlot(); }};
}

}  // namespace

OperatorViews::OperatorViews(const ViewOptions& options, SerialBus& bus, SocketLayer& sockets,
                             Clock& clock, const GatewayState& state, const SlotTable& table,
                             const SlotSelection& selection)
    : options_(options),
      bus_(bus),
      sockets_(sockets),
      state_(state),
      table_(table),
      selection_(selection),
      clock_(clock),
      startTime_(clock.UtcNow()) {
  std::vector<ExchangeSink> sinks;
  if (options_.statusHttp) {
    counting_ = std::make_unique<CountingBus>(bus_, clock, selection_);
    requests_ = std::make_unique<RequestCounters>();
    connections_ = std::make_unique<ConnectionWatch>(clock);
    sinks.push_back([counters = requests_.get()](const ExchangeEvent& e) { counters->Note(e); });
  }
  if (options_.verbose) {
    sinks.push_back([](const ExchangeEvent& e) {
      StandardError().Write(std::string(kStandardErrorPrefix) + ExchangeLine(e));
    });
  }
  if (!options_.trace.empty()) {
    // The file opens in Start; nothing is exchanged before that.
    sinks.push_back([this](const ExchangeEvent& e) {
      // Lines are skipped while there is no writer, before Start and after the destructor has
      // reset it.
      if (trace_) trace_->Write(TraceLine(e));
    });
  }
  if (!sinks.empty()) {
    watched_ = std::make_unique<WatchedSocketLayer>(sockets_, clock, ContextOf(state_, selection_),
                                                    std::move(sinks));
  }
}

OperatorViews::~OperatorViews() {
  // The status server goes first because it holds a plain pointer to the trace writer.
  status_.reset();
  trace_.reset();  // writes what is queued, then closes the file
}

Result<void> OperatorViews::Start() {
  if (!options_.trace.empty()) {
    Result<UniqueFd> file = OpenForAppending(options_.trace);
    if (!file) {
      return Failure{"--trace: cannot open " + options_.trace.string() + ": " + file.Error(),
                     file.ErrorCode()};
    }
    // Written with write(2) as the lines come: a reader following the file sees each exchange
    // as it happens.
    trace_ = std::make_unique<LineWriter>(std::move(*file));
  }
  if (!options_.statusHttp) return {};
  std::vector<NamedOutput> outputs = {{"stdout", &StandardOutput()}, {"stderr", &StandardError()}};
  // The trace must be open by now, or the status page would not list it among its outputs.
  if (trace_) outputs.push_back({"trace", trace_.get()});
  // The three dereferenced objects exist because the constructor made them under the same option.
  status_ = std::make_unique<StatusServer>(StatusSources{state_, table_, selection_, *counting_,
                                                         *requests_, *connections_, logTail_,
                                                         clock_, startTime_, std::move(outputs)});
  return status_->Start(options_.statusHttp->ipv4, options_.statusHttp->port);
}

}  // namespace vask::views
