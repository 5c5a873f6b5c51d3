/*
 * Turns the gateway's shared state into the JSON status document and hands it, with the metrics
 * and the HTML page, to a separately loaded HTTP module. StatusServer gives the module a table of
 * plain callbacks whose context is a pointer to its own sources_; Start loads the module and
 * starts it on that table, and the destructor stops it before the context goes away. StatusJson
 * reads its sources one after another without a common lock, so one document can mix slightly
 * different moments.
 */
#include "views/status_page.h"

#include <filesystem>

#include "platform/printable.h"
#include "platform/socket_layer.h"
#include "platform/version.h"
#include "state/com_state_text.h"
#include "state/service_ports.h"
#include "views/exchange_lines.h"
#include "views/status_metrics.h"
#include "views/status_module.h"

namespace vask::views {
namespace {

nlohmann::json CountsJson(const ExchangeCounts& c) {
  return {{"requests", c.requests},
          {"timeouts", c.timeouts},
          {"errors", c.errors},
          {"probes", c.probes},
          {"medianMs", c.medianMs ? nlohmann::json(*c.medianMs) : nlohmann::json(nullptr)}};
}

nlohmann::json ComJson(const GatewayState& state, const ServicePort& port) {
  // Loaded once, so that the text and the number describe the same state even if it changes
  // meanwhile.
  const std::int32_t value = state.comState[port.stateIndex].load();
  const char* text = ComStateText(value);
  // A value without a text gives an empty state; the number still tells which value it was.
  return {{"state", text != nullptr ? text : ""}, {"value", value}};
}

nlohmann::json SlotsJson(const StatusSources& s, const ExchangeSnapshot& exchanges) {
  // Read once before the loop, so a change of selection meanwhile cannot mark two rows.
  const int displaySlot = s.selection.DisplaySlot();
  nlohmann::json slots = nlohmann::json::array();
  for (int slot = 0; slot < slotCount; ++slot) {
    nlohmann::json row = CountsJson(exchanges.rows[static_cast<std::size_t>(slot)]);
    row["slot"] = slot;
    // dump() throws on a string that is not valid UTF-8, so the name is converted first.
    row["name"] = Latin1ToUtf8(s.table.moduleName[SlotIndex(slot)].Get());
    row["marker"] = displaySlot == slot ? "Change to slot " + std::to_string(slot) : "";
    slots.push_back(std::move(row));
  }
  return slots;
}

nlohmann::json OrNull(const std::optional<std::int64_t>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// The listeners, and the clients admitted now with how long each has been quiet.
std::pair<nlohmann::json, nlohmann::json> ConnectionsJson(const StatusSources& s) {
  nlohmann::json listeners = nlohmann::json::array();
  nlohmann::json clients = nlohmann::json::array();
  const auto ports = s.connections.Snapshot();
  for (std::size_t i = 0; i < kListenerCount; ++i) {
    const ServicePort& port = *kListenerPorts[i];
    const PortConnections& p = ports[i];
    nlohmann::json listener = {{"port", port.tcpPort},
                               {"address", p.listener.address},
                               {"state", ListenerStateName(p.listener.state)}};
    // The reader meets three cases: no idleMs key for a port that is not served, null before its
    // first client, otherwise a number.
    if (port.Served()) listener["idleMs"] = OrNull(IdleMs(s, port, p));
    listeners.push_back(std::move(listener));
    if (!p.client) continue;
    clients.push_back({{"port", port.tcpPort},
                       {"address", p.client->address},
                       {"since", UtcStamp(p.client->since)},
                       {"idleMs", OrNull(IdleMs(s, port, p))}});
  }
  return {std::move(listeners), std::move(clients)};
}

// Called by the module's thread: nothing may throw across into its copy of the C++ library.
int WriteStatusJson(void* context, void* reply, VaskStatusHttpWrite write) {
  try {
    // The whole body is built before the write, so a failure in building it returns 0 with nothing
    // written.
    const std::string body = StatusJson(*static_cast<const StatusSources*>(context)).dump();
    write(reply, body.data(), body.size());
    return 1;
  } catch (...) {
    return 0;
  }
}

int WriteMetrics(void* context, void* page, VaskMetricWrite write) {
  try {
    WriteStatusMetrics(*static_cast<const StatusSources*>(context), MetricSink(page, write));
    return 1;
  } catch (...) {
    return 0;
  }
}

std::int64_t MonotonicMs(void* context) {
  const auto now = static_cast<StatusSources*>(context)->clock.Now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

}  // namespace

void LogTail::Add(const std::vector<std::string>& lines) {
  // Held over the whole batch, so Lines() cannot see one half added.
  std::lock_guard lock(mutex_);
  for (const std::string& line : lines) {
    lines_.push_back(line);
    // Dropping one line for each one too many keeps the size within capacity_: with 200 held, the
    // next makes 201 and the oldest goes.
    if (lines_.size() > capacity_) lines_.pop_front();
  }
}

std::vector<std::string> LogTail::Lines() const {
  std::lock_guard lock(mutex_);
  return {lines_.begin(), lines_.end()};
}

std::optional<std::int64_t> IdleMs(const StatusSources& s, const ServicePort& port,
                                   const PortConnections& connections) {
  if (!connections.everAdmitted) return std::nullopt;
  // Unsigned difference: harmless across the wrap-around of the tick count.
  return s.clock.TickMs() - s.state.lastActivityTick[port.stateIndex].load();
}

nlohmann::json StatusJson(const StatusSources& s) {
  // The slot rows and the COM3 row both come from this snapshot, so their counts belong together.
  const ExchangeSnapshot exchanges = s.exchanges.Snapshot();
  nlohmann::json log = nlohmann::json::array();
  for (const std::string& line : s.log.Lines()) log.push_back(Latin1ToUtf8(line));
  auto [listeners, clients] = ConnectionsJson(s);
  return {{"version", ProjectVersion()},
          {"startTime", UtcStamp(s.startTime)},
          {"address", Latin1ToUtf8(s.state.localIpText.Get())},
          {"com1", ComJson(s.state, kBackplaneService)},
          {"com3", ComJson(s.state, kSerialService)},
          {"timer", Latin1ToUtf8(s.state.messageBoard.TimerText())},
          {"listeners", std::move(listeners)},
          {"clients", std::move(clients)},
          {"slots", SlotsJson(s, exchanges)},
          {"com3Exchanges", CountsJson(exchanges.rows[kCom3Row])},
          {"log", std::move(log)}};
}

// pages_ keeps bare pointers: to sources_, which ties the table to this object's address, and to
// the page text, a static string.
StatusServer::StatusServer(StatusSources sources)
    : sources_(std::move(sources)), pages_{&sources_,
                                           WriteStatusJson,
                                           WriteMetrics,
                                           MonotonicMs,
                                           StatusPageHtml().data(),
                                           StatusPageHtml().size()} {}

StatusServer::~StatusServer() {
  // Runs before the members are destroyed, while sources_ and pages_ are still there for the
  // module's thread to finish with.
  if (server_ != nullptr) stop_(server_);
}

Result<void> StatusServer::Start(std::uint32_t ipv4, int port) {
  const Result<StatusHttpModule> module = LoadStatusHttpModule();
  if (!module) return Failure{"--status-http: " + module.Error()};
  const std::string host = Ipv4Text(ipv4);
  // If it is still 0 after a failed start, the message names only the address and port.
  int error = 0;
  server_ = module->start(&pages_, host.c_str(), port, &error);
  if (server_ == nullptr) {
    const std::string where =
        "--status-http: cannot listen on " + host + ":" + std::to_string(port);
    if (error == 0) return Failure{where};
    return Failure{where + ": " + ErrorText(error), error};
  }
  // Set only after a successful start, so a non-null server_ comes with its stop_.
  stop_ = module->stop;
  return {};
}

}  // namespace vask::views
