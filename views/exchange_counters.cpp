/*
 * Times each exchange as it passes to the real bus and files the outcome under a slot's row, or
 * under the extra row for COM3. A probe raises one counter and leaves no time behind; the rest go
 * through Count. Snapshot copies the tallies under the same mutex and works out the medians only
 * then, so an exchange pays just for storing its time.
 */
#include "views/exchange_counters.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <vector>

namespace vask::views {
namespace {

std::size_t At(auto index) {
  return static_cast<std::size_t>(index);
}

// Until the ring is full only its first places hold measured times, and the zeros behind them
// would pull the median down. An even count gives the upper middle: 1, 2, 3 and 4 ms give 3.
std::optional<double> Median(std::span<const double> recentMs, std::uint64_t requests) {
  const std::size_t filled = std::min<std::uint64_t>(requests, recentMs.size());
  if (filled == 0) return std::nullopt;
  std::vector<double> times(recentMs.begin(), recentMs.begin() + static_cast<long>(filled));
  const auto middle = times.begin() + static_cast<long>(filled / 2);
  std::nth_element(times.begin(), middle, times.end());
  return *middle;
}

}  // namespace

BusResult CountingBus::Send_Receive_Cmd(ComPort port, std::string_view command,
                                        std::span<char> reply, std::uint16_t timeoutMs,
                                        std::uint16_t option, std::uint16_t& written) {
  const bool probe = port != 3 && selection_.ProbeRunning();
  // Clamping keeps the row index in range whatever slot is reported: -1 counts for slot 0.
  const int row = port == 3 ? kCom3Row : std::clamp(selection_.PlatformSlot(), 0, slotCount - 1);
  const MonotonicTime start = clock_.Now();
  const BusResult result =
      ForwardingBus::Send_Receive_Cmd(port, command, reply, timeoutMs, option, written);
  const double ms = std::chrono::duration<double, std::milli>(clock_.Now() - start).count();
  // Locked only after the bus has returned, so a Snapshot does not wait out a slow exchange.
  std::lock_guard lock(mutex_);
  if (probe) {
    ++rows_[At(row)].counts.probes;
  } else {
    Count(row, port == 3 ? ExchangeBus::kCom3 : ExchangeBus::kCom1, result, ms);
  }
  return result;
}

void CountingBus::Count(int row, ExchangeBus bus, BusResult result, double ms) {
  Row& r = rows_[At(row)];
  ++r.counts.requests;
  if (result == bus_result::kNoReply) ++r.counts.timeouts;
  if (result != bus_result::kOk && result != bus_result::kNoReply) ++r.counts.errors;
  r.recentMs[r.next] = ms;
  r.next = (r.next + 1) % kRecent;

  ExchangeTimes& times = times_[At(bus)];
  const double seconds = ms / 1000;
  // For 3 ms the first bound not below 0.003 is 0.005, index 3; 40 s is above every bound and
  // gives index 15, the extra bucket.
  const auto bound = std::lower_bound(kExchangeSecondsBounds.begin(), kExchangeSecondsBounds.end(),
                                      seconds);  // a time equal to a bound falls in its bucket
  ++times.buckets[At(bound - kExchangeSecondsBounds.begin())];
  times.sumSeconds += seconds;
}

ExchangeSnapshot CountingBus::Snapshot() const {
  ExchangeSnapshot out;
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    out.rows[i] = rows_[i].counts;
    out.rows[i].medianMs = Median(rows_[i].recentMs, rows_[i].counts.requests);
  }
  out.times = times_;
  return out;
}

}  // namespace vask::views
