#pragma once
// The read-only status page of --status-http: what the status window shows (the address, the
// COM states, the slot names and markers, the log) and the exchange counts per slot, as JSON
// at /status.json and as a page that fetches it every two seconds. Served by threads of the
// status_http module, loaded when the page starts; it only reads the shared state, so a slow
// browser cannot hold up a request.
#include <cstdint>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/result.h"
#include "slots/slot_selection.h"
#include "state/gateway_state.h"
#include "state/slot_table.h"
#include "views/exchange_counters.h"
#include "views/status_http/status_http_module.h"

namespace vask::views {

inline constexpr int kStatusRefreshMs = 2000;

// The last lines of the log, as the status window's list would hold them.
class LogTail {
 public:
  explicit LogTail(std::size_t capacity = 200) : capacity_(capacity) {}
  void Add(const std::vector<std::string>& lines);
  std::vector<std::string> Lines() const;

 private:
  std::size_t capacity_;
  mutable std::mutex mutex_;
  std::deque<std::string> lines_;
};

struct StatusSources {
  const GatewayState& state;
  const SlotTable& table;
  const SlotSelection& selection;
  const CountingBus& counters;
  const LogTail& log;
};

nlohmann::json StatusJson(const StatusSources& sources);
const std::string& StatusPageHtml();

class StatusServer {
 public:
  explicit StatusServer(StatusSources sources);
  ~StatusServer();  // stops serving and joins its threads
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
