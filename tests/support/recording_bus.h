#pragma once
// A bus double that passes every call on to another bus and records what it was asked: the
// exchanges with their results, the closes, the line speeds and the selected slot.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bus/forwarding_bus.h"

namespace vask::test {

// One Send_Receive_Cmd as the bus was given it, and how it ended.
struct RecordedExchange {
  ComPort port = 0;
  int slot = -1;  // the selected slot for port 1, -1 for any other port
  std::string command;
  std::uint16_t timeoutMs = 0;
  std::uint16_t option = 0;
  BusResult result = bus_result::kOk;
};

class RecordingBus final : public ForwardingBus {
 public:
  using ForwardingBus::ForwardingBus;

  BusResult Open_Com(ComPort port, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t parity,
                     std::uint8_t stopBits) override;
  BusResult Change_Config(ComPort port, std::uint32_t baud, std::uint8_t dataBits,
                          std::uint8_t parity, std::uint8_t stopBits) override;
  BusResult Send_Receive_Cmd(ComPort port, std::string_view command, std::span<char> reply,
                             std::uint16_t timeoutMs, std::uint16_t option,
                             std::uint16_t& written) override;
  BusResult Close_Com(ComPort port) override;
  void ChangeSlotToB5X(std::uint8_t slot) override;

  // Every exchange in the order they ended, oldest first.
  std::vector<RecordedExchange> Exchanges() const;
  void ClearExchanges();
  int SelectedSlot() const;  // the last slot selected; the backplane starts on slot 0
  bool IsOpen(ComPort port) const;
  std::uint32_t LineSpeed(ComPort port) const;  // the last speed set, 0 before any
  // Every speed Change_Config was asked for on port, in order.
  std::vector<std::uint32_t> SpeedChanges(ComPort port) const;
  std::vector<ComPort> Closes() const;  // every Close_Com port, in order

 private:
  struct PortState {
    bool open = false;
    std::uint32_t baud = 0;
  };

  mutable std::mutex mutex_;
  std::map<ComPort, PortState> ports_;
  int selectedSlot_ = 0;
  std::vector<RecordedExchange> exchanges_;
  std::vector<std::pair<ComPort, std::uint32_t>> speedChanges_;
  std::vector<ComPort> closes_;
};

}  // namespace vask::test
