/*
 * Translates the gateway's counters and states into metric series and hands each to the sink.
 * WriteStatusMetrics runs the group writers in turn. The three that report exchanges share one
 * snapshot, so they work from the same figures, and all ports are written from one snapshot of the
 * connections. The groups are read one after another, so a page may show them a moment apart.
 */
#include "views/status_metrics.h"

#include <chrono>
#include <string>

#include "platform/version.h"
#include "state/com_state_text.h"

namespace vask::views {
namespace {

std::string PortLabel(const ServicePort& port) {
  return std::to_string(port.tcpPort);
}

void WriteProcess(const StatusSources& s, const MetricSink& sink) {
  // A sample's value is a number, so the version travels as a label on a constant 1.
  sink.Gauge("vask_build_info", "The gateway's version; always 1.",
             {{"version", std::string(ProjectVersion())}}, 1);
  // A duration in double keeps the fraction of a second: 1500 ms becomes 1.5.
  const auto started = std::chrono::duration<double>(s.startTime.time_since_epoch()).count();
  sink.Gauge("vask_start_time_seconds", "When the gateway started, in seconds since the epoch.", {},
             started);
  for (const NamedOutput& output : s.outputs) {
    sink.Counter("vask_log_lines_dropped_total",
                 "Lines that a stalled reader of this output made the gateway drop.",
                 {{"output", output.name}}, static_cast<double>(output.writer->Dropped()));
  }
}

void WriteRequests(const StatusSources& s, const MetricSink& sink) {
  for (const PortExchangeCounts& port : s.requests.Snapshot()) {
    const std::string label = std::to_string(port.tcpPort);
    sink.Counter("vask_requests_total", "Request lines received from the port's client.",
                 {{"port", label}}, static_cast<double>(port.requests));
    sink.Counter("vask_replies_total", "Replies sent to the port's client.", {{"port", label}},
                 static_cast<double>(port.replies));
    // Only codes present in the map get a series; one that is absent has no series rather than a
    // zero.
    for (const auto& [code, count] : port.errorReplies) {
      sink.Counter("vask_error_replies_total", "Error replies (?01 and a code) by their code.",
                   {{"port", label}, {"code", std::to_string(code)}}, static_cast<double>(count));
    }
  }
}

void WriteBackplane(const ExchangeSnapshot& x, const MetricSink& sink) {
  // The slot number is also the row's index in the snapshot. Each slot gets its four series even
  // while its counts are zero, so a series does not first appear with its first event.
  for (int slot = 0; slot < slotCount; ++slot) {
    const ExchangeCounts& c = x.rows[static_cast<std::size_t>(slot)];
    const std::string label = std::to_string(slot);
    sink.Counter("vask_backplane_exchanges_total", "Exchanges with the module in the slot.",
                 {{"slot", label}}, static_cast<double>(c.requests));
    sink.Counter("vask_backplane_exchange_timeouts_total",
                 "Exchanges with the module in the slot that got no reply in time.",
                 {{"slot", label}}, static_cast<double>(c.timeouts));
    sink.Counter("vask_backplane_exchange_failures_total",
                 "Exchanges with the module in the slot that failed otherwise.", {{"slot", label}},
                 static_cast<double>(c.errors));
    sink.Counter("vask_backplane_probes_total",
                 "The slot scan's own queries of the slot, in none of the exchange counts.",
                 {{"slot", label}}, static_cast<double>(c.probes));
  }
}

void WriteCom3(const ExchangeSnapshot& x, const MetricSink& sink) {
  // COM3 has its own row in the table that holds the slots' rows. It is written under separate
  // names, so that a sum over the slot series leaves it out.
  const ExchangeCounts& c = x.rows[kCom3Row];
  sink.Counter("vask_com3_exchanges_total", "Pass-through exchanges on COM3.", {},
               static_cast<double>(c.requests));
  sink.Counter("vask_com3_exchange_timeouts_total",
               "Pass-through exchanges on COM3 that got no reply in time.", {},
               static_cast<double>(c.timeouts));
  sink.Counter("vask_com3_exchange_failures_total",
               "Pass-through exchanges on COM3 that failed otherwise.", {},
               static_cast<double>(c.errors));
}

void WriteExchangeTimes(const ExchangeSnapshot& x, const MetricSink& sink) {
  // Indexed by bus, so the order must be that of x.times, with a name for each of its elements.
  const char* names[] = {"COM1", "COM3"};
  for (std::size_t bus = 0; bus < x.times.size(); ++bus) {
    const ExchangeTimes& times = x.times[bus];
    // The size follows the bucket array's own type, so the two cannot drift apart. A histogram
    // needs one count more than it has bounds, the last for what lies above them all, so a change
    // to kExchangeSecondsBounds needs the same change to the buckets.
    std::array<double, ExchangeTimes{}.buckets.size()> counts{};
    for (std::size_t i = 0; i < counts.size(); ++i) {
      counts[i] = static_cast<double>(times.buckets[i]);
    }
    sink.Histogram("vask_exchange_duration_seconds",
                   "How long the exchanges on the COM port took, the scan's probes left out.",
                   {{"com", names[bus]}}, kExchangeSecondsBounds, counts, times.sumSeconds);
  }
}

void WritePort(const ServicePort& port, const PortConnections& p, const MetricSink& sink) {
  const std::string label = PortLabel(port);
  sink.Gauge("vask_listener_up", "1 while the port listens.", {{"port", label}},
             p.listener.state == ListenerView::State::kListening ? 1 : 0);
  // The index is cast to the reason, so the enumerators must run from 0 to kRefusalReasonCount - 1
  // without gaps, in the order of p.refusals. The closes below rely on the same rule.
  for (std::size_t i = 0; i < kRefusalReasonCount; ++i) {
    sink.Counter("vask_refusals_total", "Connections closed at once, by reason.",
                 {{"port", label}, {"reason", std::string(RefusalReasonName(RefusalReason(i)))}},
                 static_cast<double>(p.refusals[i]));
  }
  // A port that is not served reports only its listener and its refusals; the series below concern
  // admitted clients.
  if (!port.Served()) return;
  sink.Gauge("vask_clients", "Clients admitted on the port now.", {{"port", label}},
             p.client ? 1 : 0);
  // Labels for p.admissions by index: element 0 counts as opened, element 1 as occupied. A further
  // element there needs a further name here.
  const char* notices[] = {"opened", "occupied"};
  for (std::size_t i = 0; i < p.admissions.size(); ++i) {
    sink.Counter("vask_admissions_total", "Clients admitted, by whether their COM port opened.",
                 {{"port", label}, {"com", notices[i]}}, static_cast<double>(p.admissions[i]));
  }
  for (std::size_t i = 0; i < kCloseReasonCount; ++i) {
    sink.Counter("vask_closes_total", "Admitted clients whose connection ended, by reason.",
                 {{"port", label}, {"reason", std::string(CloseReasonName(CloseReason(i)))}},
                 static_cast<double>(p.closes[i]));
  }
}

// A state set: one series per state, 1 for the state the port is in.
void WriteComStates(const StatusSources& s, const MetricSink& sink) {
  for (const ServicePort* port : kServicePorts) {
    // Loaded once for the three series: if it were read again for each, a change in between could
    // show two states at 1, or none. A closed port gives 0, 1, 0 in the order below, and a value
    // that is none of the three gives 0 throughout.
    const std::int32_t value = s.state.comState[port->stateIndex].load();
    for (const std::int32_t state : {COM_OPENED, COM_CLOSED, COM_OCCUPIED}) {
      sink.Gauge("vask_com_state", "1 for the state the COM port is in.",
                 {{"com", std::string(port->comName)}, {"state", ComStateText(state)}},
                 value == state ? 1 : 0);
    }
  }
}

}  // namespace

void WriteStatusMetrics(const StatusSources& s, const MetricSink& sink) {
  WriteProcess(s, sink);
  WriteRequests(s, sink);
  const ExchangeSnapshot exchanges = s.exchanges.Snapshot();
  WriteBackplane(exchanges, sink);
  WriteCom3(exchanges, sink);
  WriteExchangeTimes(exchanges, sink);
  const auto connections = s.connections.Snapshot();
  // Port and counts are paired by index alone, so kListenerPorts and the snapshot must keep the
  // same order.
  for (std::size_t i = 0; i < kListenerCount; ++i)
    WritePort(*kListenerPorts[i], connections[i], sink);
  WriteComStates(s, sink);
}

}  // namespace vask::views
