#include "views/exchange_counters.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace vask::views {

BusResult CountingBus::Send_Receive_Cmd(ComPort port, std::string_view command,
                                        std::span<char> reply, std::uint16_t timeoutMs,
                                        std::uint16_t option, std::uint16_t& written) {
  const MonotonicTime start = clock_.Now();
  const BusResult result =
      ForwardingBus::Send_Receive_Cmd(port, command, reply, timeoutMs, option, written);
  const double ms = std::chrono::duration<double, std::milli>(clock_.Now() - start).count();
  const int row = port == 3 ? kCom3Row : std::clamp(selection_.PlatformSlot(), 0, slotCount - 1);
  std::lock_guard lock(mutex_);
  Row& r = rows_[static_cast<std::size_t>(row)];
  ++r.counts.requests;
  if (result == bus_result::kNoReply) ++r.counts.timeouts;
  if (result != bus_result::kOk && result != bus_result::kNoReply) ++r.counts.errors;
  r.recentMs[r.next] = ms;
  r.next = (r.next + 1) % kRecent;
  return result;
}

std::array<ExchangeCounts, slotCount + 1> CountingBus::Snapshot() const {
  std::array<ExchangeCounts, slotCount + 1> out;
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const Row& r = rows_[i];
    out[i] = r.counts;
    const std::size_t filled = std::min<std::uint64_t>(r.counts.requests, kRecent);
    if (filled == 0) continue;
    std::vector<double> times(r.recentMs.begin(), r.recentMs.begin() + static_cast<long>(filled));
    const auto middle = times.begin() + static_cast<long>(filled / 2);
    std::nth_element(times.begin(), middle, times.end());
    out[i].medianMs = *middle;
  }
  return out;
}

}  // namespace vask::views
