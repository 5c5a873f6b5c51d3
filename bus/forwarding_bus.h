#pragma once
// A bus in front of another one that passes every call on to it. A layer that watches or
// records the exchanges derives from it and overrides only what it looks at, so that no call
// (the cancel at the program's end, say) is kept from the bus beneath.
#include "bus/serial_bus.h"

namespace vask {

class ForwardingBus : public SerialBus {
 public:
  explicit ForwardingBus(SerialBus& inner) : inner_(inner) {}

  BusResult Open_Com(ComPort port, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t parity,
                     std::uint8_t stopBits) override {
    return inner_.Open_Com(port, baud, dataBits, parity, stopBits);
  }
  BusResult Change_Config(ComPort port, std::uint32_t baud, std::uint8_t dataBits,
                          std::uint8_t parity, std::uint8_t stopBits) override {
    return inner_.Change_Config(port, baud, dataBits, parity, stopBits);
  }
  BusResult Send_Receive_Cmd(ComPort port, std::string_view command, std::span<char> reply,
                             std::uint16_t timeoutMs, std::uint16_t option,
                             std::uint16_t& written) override {
    return inner_.Send_Receive_Cmd(port, command, reply, timeoutMs, option, written);
  }
  BusResult Close_Com(ComPort port) override { return inner_.Close_Com(port); }
  void ChangeSlotToB5X(std::uint8_t slot) override { inner_.ChangeSlotToB5X(slot); }
  Result<void> CancelExchanges() override { return inner_.CancelExchanges(); }

 private:
  SerialBus& inner_;
};

}  // namespace vask
