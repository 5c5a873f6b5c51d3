#pragma once
// One SerialBus made of two: port 1 (the backplane) goes to one backend, port 3 to another.
#include <memory>

#include "bus/serial_bus.h"

namespace vask {

class RoutedBus final : public SerialBus {
 public:
  RoutedBus(std::unique_ptr<SerialBus> backplane, std::unique_ptr<SerialBus> serial);

  BusResult Open_Com(ComPort port, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t parity,
                     std::uint8_t stopBits) override;
  BusResult Change_Config(ComPort port, std::uint32_t baud, std::uint8_t dataBits,
                          std::uint8_t parity, std::uint8_t stopBits) override;
  BusResult Send_Receive_Cmd(ComPort port, std::string_view command, std::span<char> reply,
                             std::uint16_t timeoutMs, std::uint16_t option,
                             std::uint16_t& written) override;
  BusResult Close_Com(ComPort port) override;
  void ChangeSlotToB5X(std::uint8_t slot) override;  // slots live on the backplane
  Result<void> CancelExchanges() override;           // on both; the first failure

 private:
  SerialBus* BackendFor(ComPort port) const;  // none for a port other than 1 and 3

  std::unique_ptr<SerialBus> backplane_;
  std::unique_ptr<SerialBus> serial_;
};

}  // namespace vask
