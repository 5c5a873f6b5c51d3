#pragma once
// The requests and replies of the two served ports, for the status page's metrics: each
// request line a client sent, each reply it got, and the error replies by their code. Fed by
// the exchange watch on the worker thread; read by the status page's thread.
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "views/exchange_watch.h"

namespace vask::views {

struct PortExchangeCounts {
  int tcpPort = 0;
  std::uint64_t requests = 0;
  std::uint64_t replies = 0;
  std::map<int, std::uint64_t> errorReplies;  // by error code
};

// The code of an error reply the gateway composes ("?01" and at least three digits); none for
// any other text. A device's answer relayed on port 10003 that has this form counts as one: a
// client cannot tell them apart either.
std::optional<int> ErrorReplyCode(std::string_view reply);

class RequestCounters {
 public:
  void Note(const ExchangeEvent& event);
  std::array<PortExchangeCounts, 2> Snapshot() const;  // port 10000, then 10003

 private:
  mutable std::mutex mutex_;
  std::array<PortExchangeCounts, 2> ports_{};
};

}  // namespace vask::views
