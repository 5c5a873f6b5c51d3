/*
 * Forwards bus calls to the current SimBus and remembers what a successor must be told: open
 * speeds, selected slot and cancellation. SetConfig and SetSlot edit config_ and call Rebuild,
 * which prepares a new simulator and then swaps it in. The mutex guards all of this state, but an
 * exchange runs outside it on its own shared pointer, so it finishes on the simulator it began
 * with.
 */
#include "tests/support/pluggable_sim.h"

#include <utility>

namespace vask::test {
namespace {

// Another program takes a port only while it is free, so a refusal set while the port is open
// applies from its next open on: the simulators are built without refusals, which are checked
// here.
BusResult RefusalOf(const sim::SimConfig& config, ComPort port) {
  if (port == 1) return config.backplaneOpenResult;
  if (port == 3) return config.com3.openResult;
  return bus_result::kOk;
}

// Works on its own copy, so config_ keeps the refusals for RefusalOf and Config() still reports
// them.
sim::SimConfig WithoutRefusals(sim::SimConfig config) {
  config.backplaneOpenResult = bus_result::kOk;
  config.com3.openResult = bus_result::kOk;
  return config;
}

}  // namespace

PluggableSim::PluggableSim(sim::SimConfig config)
    : config_(std::move(config)), sim_(std::make_shared<sim::SimBus>(WithoutRefusals(config_))) {}

BusResult PluggableSim::Open_Com(ComPort port, std::uint32_t baud, std::uint8_t dataBits,
                                 std::uint8_t parity, std::uint8_t stopBits) {
  std::lock_guard lock(mutex_);
  // Checked at each open against the present config_. A refused open never reaches the simulator
  // and leaves openSpeeds_ as it was, so a port that is already open stays recorded.
  if (const BusResult refusal = RefusalOf(config_, port); refusal != bus_result::kOk)
    return refusal;
  const BusResult result = sim_->Open_Com(port, baud, dataBits, parity, stopBits);
  if (result == bus_result::kOk) openSpeeds_[port] = baud;
  return result;
}

BusResult PluggableSim::Change_Config(ComPort port, std::uint32_t baud, std::uint8_t dataBits,
                                      std::uint8_t parity, std::uint8_t stopBits) {
  std::lock_guard lock(mutex_);
  const BusResult result = sim_->Change_Config(port, baud, dataBits, parity, stopBits);
  // Only an accepted change is remembered; after a failed one, a rebuild reopens the port at the
  // speed it had before.
  if (result == bus_result::kOk) openSpeeds_[port] = baud;
  return result;
}

// Outside the lock: with realistic timing an exchange waits, and a change or a cancel must not
// wait behind it.
BusResult PluggableSim::Send_Receive_Cmd(ComPort port, std::string_view command,
                                         std::span<char> reply, std::uint16_t timeoutMs,
                                         std::uint16_t option, std::uint16_t& written) {
  // This copy keeps the simulator alive if Rebuild replaces it in the middle of the exchange.
  std::shared_ptr<sim::SimBus> current;
  {
    std::lock_guard lock(mutex_);
    current = sim_;
  }
  return current->Send_Receive_Cmd(port, command, reply, timeoutMs, option, written);
}

BusResult PluggableSim::Close_Com(ComPort port) {
  std::lock_guard lock(mutex_);
  // Forgotten whatever the simulator answers, so a rebuild does not reopen the port.
  openSpeeds_.erase(port);
  return sim_->Close_Com(port);
}

void PluggableSim::ChangeSlotToB5X(std::uint8_t slot) {
  std::lock_guard lock(mutex_);
  selectedSlot_ = slot;
  sim_->ChangeSlotToB5X(slot);
}

Result<void> PluggableSim::CancelExchanges() {
  std::lock_guard lock(mutex_);
  // Never reset here, so each simulator built later is cancelled as well.
  cancelled_ = true;
  for (const std::weak_ptr<sim::SimBus>& replaced : replaced_) {
    // An exchange begun before a rebuild still runs on the old simulator, where cancelling the
    // current one would not reach it. lock() gives null once that simulator is gone.
    if (const auto running = replaced.lock()) running->CancelExchanges();
  }
  return sim_->CancelExchanges();
}

sim::SimConfig PluggableSim::Config() const {
  std::lock_guard lock(mutex_);
  return config_;
}

void PluggableSim::SetConfig(sim::SimConfig config) {
  std::lock_guard lock(mutex_);
  config_ = std::move(config);
  Rebuild();
}

void PluggableSim::SetSlot(int slot, std::optional<sim::SimModule> module) {
  std::lock_guard lock(mutex_);
  // at() throws for a slot that does not exist, before anything has been rebuilt. An empty module
  // leaves the slot empty.
  config_.slots.at(static_cast<std::size_t>(slot)) = std::move(module);
  Rebuild();
}

void PluggableSim::Rebuild() {
  auto next = std::make_shared<sim::SimBus>(WithoutRefusals(config_));
  // Only the speed is remembered; the ports reopen with 8, 0, 0 for the other settings. This calls
  // the simulator directly, so a refusal set meanwhile does not close a port that was open.
  for (const auto& [port, baud] : openSpeeds_) next->Open_Com(port, baud, 8, 0, 0);
  next->ChangeSlotToB5X(selectedSlot_);
  if (cancelled_) next->CancelExchanges();
  // Drops the simulators that no exchange holds any longer, so the list does not grow with every
  // change.
  std::erase_if(replaced_, [](const std::weak_ptr<sim::SimBus>& old) { return old.expired(); });
  // The list takes a weak pointer to the old simulator, which ends here unless an exchange still
  // holds it.
  replaced_.push_back(std::exchange(sim_, std::move(next)));
}

}  // namespace vask::test
