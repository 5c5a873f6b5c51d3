#pragma once
// The simulated controller behind the serial contract. Thread-safe: the worker exchanges while
// a test (or the UI thread on exit) closes ports or changes the configuration.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "bus/serial_bus.h"
#include "bus/sim/sim_config.h"
#include "platform/stop_signal.h"

namespace vask::sim {

// One command as it reached a module or the COM3 device.
struct SimExchange {
  ComPort port = 0;
  int slot = -1;  // the selected slot for port 1, -1 for COM3
  std::string command;
  std::uint16_t timeoutMs = 0;
  std::uint16_t option = 0;
};

class SimBus final : public SerialBus {
 public:
  // Each test record keeps its newest entries only, so a long run does not grow without end.
  static constexpr std::size_t kMaxRecorded = 100000;

  // recordLimit: how many entries each test record keeps; the program, which reads none, keeps
  // none (a full record costs megabytes).
  explicit SimBus(SimConfig config = {}, std::size_t recordLimit = kMaxRecorded);

  BusResult Open_Com(ComPort port, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t parity,
                     std::uint8_t stopBits) override;
  BusResult Change_Config(ComPort port, std::uint32_t baud, std::uint8_t dataBits,
                          std::uint8_t parity, std::uint8_t stopBits) override;
  BusResult Send_Receive_Cmd(ComPort port, std::string_view command, std::span<char> reply,
                             std::uint16_t timeoutMs, std::uint16_t option,
                             std::uint16_t& written) override;
  BusResult Close_Com(ComPort port) override;
  void ChangeSlotToB5X(std::uint8_t slot) override;
  void CancelExchanges() override { stop_.Request(); }

  // Test hooks.
  SimConfig Config() const;
  void SetConfig(SimConfig config);
  void SetSlot(int slot, std::optional<SimModule> module);  // plug in or pull a module
  std::vector<SimExchange> Exchanges() const;               // the commands received, oldest first
  void ClearExchanges();
  int SelectedSlot() const;
  bool IsOpen(ComPort port) const;
  std::uint32_t LineSpeed(ComPort port) const;
  std::vector<std::uint32_t> SpeedChanges() const;  // every Change_Config speed on COM3
  std::vector<ComPort> Closes() const;              // every Close_Com port, in order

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

  template <typename T>
  void Record(std::deque<T>& records, T record) const;

  StopSignal stop_;
  const std::size_t recordLimit_;
  mutable std::mutex mutex_;
  SimConfig config_;
  PortState backplane_;
  PortState com3_;
  int selectedSlot_ = 0;
  std::deque<SimExchange> exchanges_;
  std::deque<std::uint32_t> speedChanges_;
  std::deque<ComPort> closes_;
};

}  // namespace vask::sim
