#pragma once
// The simulated controller behind the serial contract. Thread-safe: the worker exchanges while
// the UI thread on exit closes the ports or cancels the running exchange.
#include <cstdint>
#include <mutex>

#include "bus/serial_bus.h"
#include "bus/sim/sim_config.h"
#include "platform/stop_signal.h"

namespace vask::sim {

class SimBus final : public SerialBus {
 public:
  explicit SimBus(SimConfig config = {});

  BusResult Open_Com(ComPort port, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t parity,
                     std::uint8_t stopBits) override;
  BusResult Change_Config(ComPort port, std::uint32_t baud, std::uint8_t dataBits,
                          std::uint8_t parity, std::uint8_t stopBits) override;
  BusResult Send_Receive_Cmd(ComPort port, std::string_view command, std::span<char> reply,
                             std::uint16_t timeoutMs, std::uint16_t option,
                             std::uint16_t& written) override;
  BusResult Close_Com(ComPort port) override;
  void ChangeSlotToB5X(std::uint8_t slot) override;
  Result<void> CancelExchanges() override { return stop_.Request(); }

 private:
  struct PortState {
    bool open = false;
    std::uint32_t baud = 0;
  };
  const SimDevice* DeviceFor(ComPort port) const;  // the answering party, or none
  PortState* Port(ComPort port);
  const PortState* Port(ComPort port) const;

  // Pauses when timing is realistic; false when CancelExchanges cut the pause short.
  bool Sleep(bool realistic, std::uint32_t ms) const;

  StopSignal stop_;
  const SimConfig config_;
  mutable std::mutex mutex_;  // guards the ports and the selected slot
  PortState backplane_;
  PortState com3_;
  int selectedSlot_ = 0;
};

}  // namespace vask::sim
