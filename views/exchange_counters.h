#pragma once
// Per-slot counts of the exchanges on the serial bus for the status page: how many, how many
// got no reply, how many failed otherwise, the median time of the recent ones, and how the
// times fall into the metrics' buckets. The scan's own queries of the modules are counted
// apart: an empty slot that does not answer its probe is no timeout of a client's. A bus
// between the gateway and the real one, put in only when the status page is on.
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

#include "bus/forwarding_bus.h"
#include "platform/clock.h"
#include "slots/slot_selection.h"
#include "state/slot_table.h"

namespace vask::views {

struct ExchangeCounts {
  std::uint64_t requests = 0;
  std::uint64_t timeouts = 0;  // no reply in time (result 7)
  std::uint64_t errors = 0;    // any other failure
  std::uint64_t probes = 0;    // the scan's queries, in none of the counts above
  std::optional<double> medianMs;
};

// Upper bounds of the exchange-time buckets, in seconds: from a fast module's answer to the
// longest timeout a request can name (65.535 s) and beyond.
inline constexpr std::array<double, 15> kExchangeSecondsBounds = {
    0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30};

struct ExchangeTimes {
  std::array<std::uint64_t, kExchangeSecondsBounds.size() + 1> buckets{};  // the last: above all
  double sumSeconds = 0;
};

inline constexpr int kCom3Row = slotCount;  // the rows: slots 0..7, then COM3
enum class ExchangeBus { kCom1, kCom3 };

struct ExchangeSnapshot {
  std::array<ExchangeCounts, slotCount + 1> rows;
  std::array<ExchangeTimes, 2> times;  // by ExchangeBus
};

class CountingBus final : public ForwardingBus {
 public:
  // selection says which slot a COM1 exchange reaches and whether it is a probe; it is read
  // only during exchanges, so it may be made after this bus (and select through it).
  CountingBus(SerialBus& inner, Clock& clock, const SlotSelection& selection)
      : ForwardingBus(inner), clock_(clock), selection_(selection) {}

  BusResult Send_Receive_Cmd(ComPort port, std::string_view command, std::span<char> reply,
                             std::uint16_t timeoutMs, std::uint16_t option,
                             std::uint16_t& written) override;

  ExchangeSnapshot Snapshot() const;

 private:
  static constexpr std::size_t kRecent = 101;  // exchanges the median is taken over
  struct Row {
    ExchangeCounts counts;
    std::array<double, kRecent> recentMs{};
    std::size_t next = 0;  // where the next time goes; the array is full once requests >= kRecent
  };
  void Count(int row, ExchangeBus bus, BusResult result, double ms);  // under mutex_

  Clock& clock_;
  const SlotSelection& selection_;
  mutable std::mutex mutex_;
  std::array<Row, slotCount + 1> rows_;
  std::array<ExchangeTimes, 2> times_;
};

}  // namespace vask::views
