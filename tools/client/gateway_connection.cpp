#include "tools/client/gateway_connection.h"

#include <chrono>
#include <utility>

namespace vask::tools {
namespace {

using Clock = std::chrono::steady_clock;

int MsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

ReadResult GatewayConnection::ReadLine(int timeoutMs, std::string& line) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (const auto cr = pending_.find('\r'); cr != std::string::npos) {
      line = pending_.substr(0, cr);
      pending_.erase(0, cr + 1);
      return ReadResult::kLine;
    }
    if (closed_) {
      line = std::exchange(pending_, {});
      return ReadResult::kClosed;
    }
    if (!ReadMore(MsUntil(deadline)) && !closed_) return ReadResult::kTimeout;
  }
}

bool GatewayConnection::ClosesWithin(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!closed_ && pending_.empty() && ReadMore(MsUntil(deadline))) {
  }
  return closed_ && pending_.empty();
}

std::string GatewayConnection::TakeUnread() {
  while (!closed_ && ReadMore(0)) {
  }
  return std::exchange(pending_, {});
}

}  // namespace vask::tools
