#pragma once
// Per-slot counts of the exchanges on the serial bus for the status page: how many, how many
// got no reply, how many failed otherwise, and the median time of the recent ones. A bus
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
  std::optional<double> medianMs;
};

inline constexpr int kCom3Row = slotCount;  // the rows: slots 0..7, then COM3

class CountingBus final : public ForwardingBus {
 public:
  // selection says which slot a COM1 exchange reaches; it is read only during exchanges, so
  // it may be made after this bus (and select through it).
  CountingBus(SerialBus& inner, Clock& clock, const SlotSelection& selection)
      : ForwardingBus(inner), clock_(clock), selection_(selection) {}

  BusResult Send_Receive_Cmd(ComPort port, std::string_view command, std::span<char> reply,
                             std::uint16_t timeoutMs, std::uint16_t option,
                             std::uint16_t& written) override;

  std::array<ExchangeCounts, slotCount + 1> Snapshot() const;

 private:
  static constexpr std::size_t kRecent = 101;  // exchanges the median is taken over
  struct Row {
    ExchangeCounts counts;
    std::array<double, kRecent> recentMs{};
    std::size_t next = 0;  // where the next time goes; the array is full once requests >= kRecent
  };

  Clock& clock_;
  const SlotSelection& selection_;
  mutable std::mutex mutex_;
  std::array<Row, slotCount + 1> rows_;
};

}  // namespace vask::views
