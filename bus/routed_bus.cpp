/*
 * Passes the calls for a port to the backend that serves it. BackendFor picks the backend, and for
 * an unknown port the operations answer with a result code themselves. The port number is handed
 * on unchanged, so a backend still sees 1 or 3. The class keeps no port state and takes no lock;
 * both are left to the backends.
 */
#include "bus/routed_bus.h"

#include "bus/reply_text.h"

namespace vask {

RoutedBus::RoutedBus(std::unique_ptr<SerialBus> backplane, std::unique_ptr<SerialBus> serial)
    : backplane_(std::move(backplane)), serial_(std::move(serial)) {}

BusResult RoutedBus::Open_Com(ComPort port, std::uint32_t baud, std::uint8_t dataBits,
                              std::uint8_t parity, std::uint8_t stopBits) {
  SerialBus* backend = BackendFor(port);
  if (backend == nullptr) return bus_result::kOpenFailed;
  return backend->Open_Com(port, baud, dataBits, parity, stopBits);
}

[[gnu::hot]] BusResult RoutedBus::Change_Config(ComPort port, std::uint32_t baud,
                                                std::uint8_t dataBits, std::uint8_t parity,
                                                std::uint8_t stopBits) {
  SerialBus* backend = BackendFor(port);
  if (backend == nullptr) return bus_result::kNotOpen;
  return backend->Change_Config(port, baud, dataBits, parity, stopBits);
}

[[gnu::hot]] BusResult RoutedBus::Send_Receive_Cmd(ComPort port, std::string_view command,
                                                   std::span<char> reply, std::uint16_t timeoutMs,
                                                   std::uint16_t option, std::uint16_t& written) {
  SerialBus* backend = BackendFor(port);
  if (backend == nullptr) {
    // No backend runs in this case, so the empty reply text that the contract promises on failure
    // has to be stored here.
    written = 0;
    StoreReply({}, reply);
    return bus_result::kNotOpen;
  }
  return backend->Send_Receive_Cmd(port, command, reply, timeoutMs, option, written);
}

BusResult RoutedBus::Close_Com(ComPort port) {
  SerialBus* backend = BackendFor(port);
  return backend != nullptr ? backend->Close_Com(port) : bus_result::kOk;
}

void RoutedBus::ChangeSlotToB5X(std::uint8_t slot) {
  // The pointer is used unchecked, so the constructor must be given a real backplane backend.
  backplane_->ChangeSlotToB5X(slot);
}

Result<void> RoutedBus::CancelExchanges() {
  // Both cancels run before either result is examined. Returning early on a backplane failure
  // would leave a COM3 exchange running. If both fail, the backplane's failure is the one
  // returned.
  const Result<void> backplane = backplane_->CancelExchanges();
  const Result<void> serial = serial_->CancelExchanges();
  return backplane ? serial : backplane;
}

SerialBus* RoutedBus::BackendFor(ComPort port) const {
  return port == 1 ? backplane_.get() : port == 3 ? serial_.get() : nullptr;
}

}  // namespace vask
