/*
 * Serves the gateway's live state over HTTP, as a JSON document and an HTML page. A request for
 * /status.json runs StatusJson on one of the server's threads, which reads the shared counters,
 * slot table, state and log afresh. Start has to succeed before a request is answered, and the
 * objects behind the sources are read for as long as the server runs.
 */
#include "app/status_page.h"

#include <httplib.h>

#include "platform/printable.h"
#include "platform/socket_layer.h"
#include "state/service_ports.h"
#include "ui/gateway_dlg.h"

namespace vask::app {
namespace {

// An absent median becomes JSON null, so a reader can tell it from a median of 0.
nlohmann::json CountsJson(const ExchangeCounts& c) {
  return {{"requests", c.requests},
          {"timeouts", c.timeouts},
          {"errors", c.errors},
          {"medianMs", c.medianMs ? nlohmann::json(*c.medianMs) : nlohmann::json(nullptr)}};
}

nlohmann::json ComJson(const GatewayState& state, int portSlot) {
  const std::int32_t value = state.comState[static_cast<std::size_t>(portSlot)].load();
  // A value without a text gives an empty state; the number beside it still shows what was stored.
  const char* text = ui::ComStateText(value);
  return {{"state", text != nullptr ? text : ""}, {"value", value}};
}

}  // namespace

void LogTail::Add(const std::vector<std::string>& lines) {
  std::lock_guard lock(mutex_);
  for (const std::string& line : lines) {
    lines_.push_back(line);
    // Trimmed after every line, so the tail passes its capacity by one at most: with a capacity of
    // 3, adding d to a, b, c drops a.
    if (lines_.size() > capacity_) lines_.pop_front();
  }
}

std::vector<std::string> LogTail::Lines() const {
  std::lock_guard lock(mutex_);
  // Copied under the lock, so the caller works on the lines without holding up Add.
  return {lines_.begin(), lines_.end()};
}

nlohmann::json StatusJson(const StatusSources& s) {
  const auto counts = s.counters.Snapshot();
  // Read once for the whole document: a slot change during the loop cannot mark two rows.
  const std::int32_t displaySlot = s.table.displaySlot.load();
  nlohmann::json slots = nlohmann::json::array();
  for (int slot = 0; slot < slotCount; ++slot) {
    nlohmann::json row = CountsJson(counts[static_cast<std::size_t>(slot)]);
    row["slot"] = slot;
    // The JSON library's dump throws on bytes that are not UTF-8, hence the conversion of the
    // texts.
    row["name"] = Latin1ToUtf8(s.table.moduleName[SlotIndex(slot)].Get());
    row["marker"] = displaySlot == slot ? "Change to slot " + std::to_string(slot) : "";
    slots.push_back(std::move(row));
  }
  nlohmann::json log = nlohmann::json::array();
  for (const std::string& line : s.log.Lines()) log.push_back(Latin1ToUtf8(line));
  return {{"address", Latin1ToUtf8(s.state.localIpText.Get())},
          {"com1", ComJson(s.state, 0)},
          {"com3", ComJson(s.state, 3)},
          {"timer", Latin1ToUtf8(s.state.messageBoard.TimerText())},
          {"slots", std::move(slots)},
          {"com3Exchanges", CountsJson(counts[kCom3Row])},
          {"log", std::move(log)}};
}

StatusServer::StatusServer(StatusSources sources)
    : sources_(sources), server_(std::make_unique<httplib::Server>()) {
  server_->Get("/status.json", [this](const httplib::Request&, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    response.set_content(StatusJson(sources_).dump(), "application/json");
  });
  server_->Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(StatusPageHtml(), "text/html; charset=utf-8");
  });
}

StatusServer::~StatusServer() {
  // The stop comes before the join, which waits for listen_after_bind to return; the handlers use
  // this object's sources.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

bool StatusServer::Start(std::uint32_t ipv4, int port, std::string& error) {
  const std::string host = Ipv4Text(ipv4);
  // Bound on the caller's thread, so that a refused address or port comes back through error; the
  // new thread runs just the accept loop.
  if (!server_->bind_to_port(host, port)) {
    error = "--status-http: cannot listen on " + host + ":" + std::to_string(port);
    return false;
  }
  thread_ = std::jthread([this] { server_->listen_after_bind(); });
  return true;
}

}  // namespace vask::app
