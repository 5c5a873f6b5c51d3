/*
 * Passes each call to the wrapped bus first and then notes its outcome under mutex_, which the
 * queries take as well and answer with copies. The mutex is never held during a forwarded call, so
 * a long exchange blocks neither the queries nor a call on another thread. Records therefore
 * follow the order in which calls returned, not the order in which they began.
 */
#include "tests/support/recording_bus.h"

namespace vask::test {

BusResult RecordingBus::Open_Com(ComPort port, std::uint32_t baud, std::uint8_t dataBits,
                                 std::uint8_t parity, std::uint8_t stopBits) {
  const BusResult result = ForwardingBus::Open_Com(port, baud, dataBits, parity, stopBits);
  std::lock_guard lock(mutex_);
  // A failed open leaves the port's earlier state, so IsOpen and LineSpeed still report the last
  // success.
  if (result == bus_result::kOk) ports_[port] = {true, baud};
  return result;
}

BusResult RecordingBus::Change_Config(ComPort port, std::uint32_t baud, std::uint8_t dataBits,
                                      std::uint8_t parity, std::uint8_t stopBits) {
  const BusResult result = ForwardingBus::Change_Config(port, baud, dataBits, parity, stopBits);
  std::lock_guard lock(mutex_);
  // Noted even when the bus refuses, so SpeedChanges tells what was asked for, while LineSpeed
  // tells what took effect.
  speedChanges_.emplace_back(port, baud);
  if (result == bus_result::kOk) ports_[port].baud = baud;
  return result;
}

BusResult RecordingBus::Send_Receive_Cmd(ComPort port, std::string_view command,
                                         std::span<char> reply, std::uint16_t timeoutMs,
                                         std::uint16_t option, std::uint16_t& written) {
  // The slot is read before forwarding, so a change during the exchange does not alter the record.
  // SelectedSlot() takes mutex_ itself and must not be called with it held. The command is copied,
  // since the caller's view may not outlive the call.
  RecordedExchange exchange{port, port == 1 ? SelectedSlot() : -1, std::string(command), timeoutMs,
                            option};
  exchange.result =
      ForwardingBus::Send_Receive_Cmd(port, command, reply, timeoutMs, option, written);
  std::lock_guard lock(mutex_);
  exchanges_.push_back(std::move(exchange));
  // Read from the stored entry, because exchange has been moved from.
  return exchanges_.back().result;
}

BusResult RecordingBus::Close_Com(ComPort port) {
  const BusResult result = ForwardingBus::Close_Com(port);
  std::lock_guard lock(mutex_);
  closes_.push_back(port);
  // Marked closed whatever the bus answered. The speed stays, so LineSpeed still gives the last
  // one after a close.
  ports_[port].open = false;
  return result;
}

void RecordingBus::ChangeSlotToB5X(std::uint8_t slot) {
  ForwardingBus::ChangeSlotToB5X(slot);
  std::lock_guard lock(mutex_);
  // Set only after the bus has been told, so an exchange that starts on another thread meanwhile
  // may still be recorded with the old slot.
  selectedSlot_ = slot;
}

std::vector<RecordedExchange> RecordingBus::Exchanges() const {
  std::lock_guard lock(mutex_);
  return exchanges_;
}

void RecordingBus::ClearExchanges() {
  std::lock_guard lock(mutex_);
  exchanges_.clear();
}

int RecordingBus::SelectedSlot() const {
  std::lock_guard lock(mutex_);
  return selectedSlot_;
}

bool RecordingBus::IsOpen(ComPort port) const {
  std::lock_guard lock(mutex_);
  const auto it = ports_.find(port);
  return it != ports_.end() && it->second.open;
}

std::uint32_t RecordingBus::LineSpeed(ComPort port) const {
  std::lock_guard lock(mutex_);
  // Looked up with find, since indexing would add an entry for a port that was never used.
  const auto it = ports_.find(port);
  return it != ports_.end() ? it->second.baud : 0;
}

std::vector<std::uint32_t> RecordingBus::SpeedChanges(ComPort port) const {
  std::lock_guard lock(mutex_);
  std::vector<std::uint32_t> speeds;
  for (const auto& [changed, baud] : speedChanges_) {
    if (changed == port) speeds.push_back(baud);
  }
  return speeds;
}

std::vector<ComPort> RecordingBus::Closes() const {
  std::lock_guard lock(mutex_);
  return closes_;
}

}  // namespace vask::test
