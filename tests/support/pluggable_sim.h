#pragma once
// A simulated controller that a test changes while it runs: a module plugged in or pulled, its
// replies and results changed, a port taken by another program. Every call is served by a
// SimBus; a change builds a new one from the changed controller and tells it what the one
// before had been told (the open ports at their speed, the selected slot, a cancel).
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "bus/sim/sim_bus.h"

namespace vask::test {

class PluggableSim final : public SerialBus {
 public:
  explicit PluggableSim(sim::SimConfig config = {});

  BusResult Open_Com(ComPort port, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t parity,
                     std::uint8_t stopBits) override;
  BusResult Change_Config(ComPort port, std::uint32_t baud, std::uint8_t dataBits,
                          std::uint8_t parity, std::uint8_t stopBits) override;
  BusResult Send_Receive_Cmd(ComPort port, std::string_view command, std::span<char> reply,
                             std::uint16_t timeoutMs, std::uint16_t option,
                             std::uint16_t& written) override;
  BusResult Close_Com(ComPort port) override;
  void ChangeSlotToB5X(std::uint8_t slot) override;
  Result<void> CancelExchanges() override;

  sim::SimConfig Config() const;
  void SetConfig(sim::SimConfig config);
  void SetSlot(int slot, std::optional<sim::SimModule> module);  // plug in or pull a module

 private:
  void Rebuild();  // with mutex_ held

  mutable std::mutex mutex_;
  sim::SimConfig config_;
  std::shared_ptr<sim::SimBus> sim_;
  // Simulators a change replaced while an exchange may still run on them; a cancel reaches them.
  std::vector<std::weak_ptr<sim::SimBus>> replaced_;
  std::map<ComPort, std::uint32_t> openSpeeds_;
  std::uint8_t selectedSlot_ = 0;
  bool cancelled_ = false;
};

}  // namespace vask::test
