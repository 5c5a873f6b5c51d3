#pragma once
// The read-only status page of --status-http: what the status window shows (the address, the
// COM states, the slot names and markers, the log), the exchange counts per slot, the
// listeners and the admitted clients, as JSON at /status.json and as a page that fetches it
// every two seconds, and the metrics for Prometheus at /metrics. Served by the thread of the
// status_http module, loaded when the page starts; it only reads the shared state, so a slow
// browser cannot hold up a request.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/result.h"
#include "views/status_http/status_http_module.h"
#include "views/status_sources.h"

namespace vask::views {

inline constexpr int kStatusRefreshMs = 2000;

nlohmann::json StatusJson(const StatusSources& sources);
const std::string& StatusPageHtml();

class StatusServer {
 public:
  explicit StatusServer(StatusSources sources);
  ~StatusServer();  // stops serving and joins its thread
  StatusServer(const StatusServer&) = delete;
  StatusServer& operator=(const StatusServer&) = delete;

  // Loads the module, binds ipv4:port (host order) and serves from then on; the reason when
  // it cannot.
  Result<void> Start(std::uint32_t ipv4, int port);

 private:
  StatusSources sources_;
  VaskStatusHttpPages pages_;
  void* server_ = nullptr;  // the module's, ended by stop_
  void (*stop_)(void*) = nullptr;
};

}  // namespace vask::views
