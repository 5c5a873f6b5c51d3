/*
 * Tallies requests, replies and error codes for each served port from the events it is given. Note
 * sorts an event by port and kind, reading the code from an error reply's text; Snapshot returns a
 * copy taken under the same mutex.
 */
#include "views/request_counters.h"

#include <algorithm>
#include <charconv>

#include "reply/reply.h"
#include "state/service_ports.h"

namespace vask::views {

std::optional<int> ErrorReplyCode(std::string_view reply) {
  // Six characters are the question mark, the two of the address and at least three digits.
  if (reply.size() < 6 || reply.front() != '?' || reply.substr(1, 2) != controllerAddress) {
    return std::nullopt;
  }
  const std::string_view digits = reply.substr(3);
  // Nine digits at most always fit an int, so the conversion below cannot overflow; 012 gives 12.
  if (digits.size() > 9 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  int code = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), code);
  return code;
}

void RequestCounters::Note(const ExchangeEvent& event) {
  if (event.kind == ExchangeEvent::Kind::kNotice) return;
  const std::size_t index = event.tcpPort == kBackplaneTcpPort ? 0 : 1;
  if (event.kind == ExchangeEvent::Kind::kRequest) {
    std::lock_guard lock(mutex_);
    ++ports_[index].requests;
    return;
  }
  // Parsed before locking to keep the lock short. A code has no sign, so -1 can stand for a reply
  // that is no error.
  const int code = ErrorReplyCode(event.text).value_or(-1);
  std::lock_guard lock(mutex_);
  ++ports_[index].replies;
  if (code >= 0) ++ports_[index].errorReplies[code];
}

std::array<PortExchangeCounts, 2> RequestCounters::Snapshot() const {
  std::lock_guard lock(mutex_);
  std::array<PortExchangeCounts, 2> out = ports_;
  // The order must match the index chosen in Note: the backplane first, then the serial port.
  out[0].tcpPort = kBackplaneTcpPort;
  out[1].tcpPort = kSerialTcpPort;
  return out;
}

}  // namespace vask::views
