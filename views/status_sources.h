#pragma once
// Everything the status page and its metrics read: the shared state the status window shows,
// and what the operator views counted. Read on the page's thread; each source is safe for it.
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/line_writer.h"
#include "slots/slot_selection.h"
#include "state/gateway_state.h"
#include "state/slot_table.h"
#include "views/connection_watch.h"
#include "views/exchange_counters.h"
#include "views/request_counters.h"

namespace vask::views {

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

// An output whose lost lines are counted: "stdout", "stderr" or "trace".
struct NamedOutput {
  const char* name;
  const LineWriter* writer;
};

struct StatusSources {
  const GatewayState& state;
  const SlotTable& table;
  const SlotSelection& selection;
  const CountingBus& exchanges;
  const RequestCounters& requests;
  const ConnectionWatch& connections;
  const LogTail& log;
  Clock& clock;
  UtcTime startTime;
  std::vector<NamedOutput> outputs;
};

// Milliseconds since the port's last request or admission; none before its first client.
// It goes on running after the client has left.
std::optional<std::int64_t> IdleMs(const StatusSources& sources, const ServicePort& port,
                                   const PortConnections& connections);

}  // namespace vask::views
