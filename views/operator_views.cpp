#include "views/operator_views.h"

#include <cerrno>
#include <cstring>

#include "state/service_ports.h"
#include "views/exchange_lines.h"

namespace vask::views {
namespace {

ExchangeContext ContextOf(const GatewayState& state, const SlotSelection& selection) {
  return {[&state](SocketHandle s) {
            for (const ServicePort* service : kServicePorts) {
              const PortRecord& client = state.*service->client;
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
      selection_(selection) {
  if (options_.statusHttp) counting_ = std::make_unique<CountingBus>(bus_, clock, selection_);
  std::vector<ExchangeSink> sinks;
  if (options_.verbose) {
    verbose_ = std::make_unique<LineWriter>(
        [](const std::string& line) { std::fprintf(stderr, "vask-gateway: %s\n", line.c_str()); });
    sinks.push_back([this](const ExchangeEvent& e) { verbose_->Write(ExchangeLine(e)); });
  }
  if (!options_.trace.empty()) {
    // The file opens in Start; nothing is exchanged before that.
    sinks.push_back([this](const ExchangeEvent& e) {
      if (trace_) trace_->Write(TraceLine(e));
    });
  }
  if (!sinks.empty()) {
    watched_ = std::make_unique<WatchedSocketLayer>(sockets_, clock, ContextOf(state_, selection_),
                                                    std::move(sinks));
  }
}

OperatorViews::~OperatorViews() {
  status_.reset();
  trace_.reset();  // writes what is queued before the file closes
  verbose_.reset();
  if (traceFile_ != nullptr) std::fclose(traceFile_);
}

bool OperatorViews::Start(std::string& error) {
  if (!options_.trace.empty()) {
    traceFile_ = std::fopen(options_.trace.c_str(), "ae");
    if (traceFile_ == nullptr) {
      error = "--trace: cannot open " + options_.trace.string() + ": " + std::strerror(errno);
      return false;
    }
    trace_ = std::make_unique<LineWriter>([file = traceFile_](const std::string& line) {
      std::fprintf(file, "%s\n", line.c_str());
      std::fflush(file);  // a reader following the file sees each exchange as it happens
    });
  }
  if (!options_.statusHttp) return true;
  status_ = std::make_unique<StatusServer>(
      StatusSources{state_, table_, selection_, *counting_, logTail_});
  return status_->Start(options_.statusHttp->ipv4, options_.statusHttp->port, error);
}

}  // namespace vask::views
