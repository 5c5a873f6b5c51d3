/*
 * Builds a serial bus with scripted devices behind it, on the simulator or on tty devices. On the
 * simulator, plugging fills a configuration, the first Bus() call makes a simulator from it with a
 * recorder around it, and Received reads that recording. On a tty, plugging starts a played device
 * at once, Bus() opens a backend on the device names, and Received asks the device itself. Either
 * way later Bus() calls return the same object.
 */
#include "tests/bus/bus_harness.h"

#include <map>

#include "bus/tty/tty_bus.h"
#include "tests/support/pluggable_sim.h"
#include "tests/support/recording_bus.h"
#include "tests/support/temp_dir.h"

namespace vask::test {
namespace {

// The simulator has no wire: lateness, bad checksums and missing CRs are the results that a
// real line would give for them.
sim::SimDevice SimDeviceOf(const DeviceSpec& spec) {
  sim::SimDevice device;
  for (const auto& [command, script] : spec.scripts) {
    switch (script.act) {
      case Act::kAnswer:
      case Act::kPieces:
        device.replies[command] = script.answer;
        break;
      case Act::kSlow:
        device.replies[command] = script.answer;
        // The delay belongs to the device, not to the command, so one slow script sets it for the
        // whole device.
        device.delayMs = kSlowMs;
        break;
      case Act::kLate:
      case Act::kSilent:
        device.results[command] = bus_result::kNoReply;
        break;
      case Act::kBadChecksum:
        device.results[command] = bus_result::kBadChecksum;
        break;
      case Act::kNoCr:
        device.results[command] = bus_result::kIncomplete;
        break;
    }
  }
  return device;
}

class SimHarness final : public BusHarness {
 public:
  // Silence then takes its timeout in real time, so a long exchange is really running when a test
  // cancels it.
  SimHarness() { config_.realisticTiming = true; }

  void Plug(int slot, DeviceSpec device) override {
    if (slot == kCom3) {
      // Only the SimDevice part is assigned; the other fields of com3 stay, and a baud of 0 in the
      // spec becomes 115200.
      static_cast<sim::SimDevice&>(config_.com3) = SimDeviceOf(device);
      config_.com3.baud = device.baud != 0 ? device.baud : 115200;
      return;
    }
    sim::SimModule module;
    static_cast<sim::SimDevice&>(module) = SimDeviceOf(device);
    config_.slots[static_cast<std::size_t>(slot)] = module;
  }

  SerialBus& Bus() override {
    if (!bus_) bus_.emplace(sim_.emplace(config_));
    return *bus_;
  }

  // A closed port refuses an exchange before any module or device sees it.
  std::vector<std::string> Received(int slot, std::size_t) override {
    // The count is not used: this returns what is recorded so far without waiting, and Bus() must
    // have been called before.
    std::vector<std::string> commands;
    for (const RecordedExchange& exchange : bus_->Exchanges()) {
      const bool toDevice =
          (slot == kCom3 && exchange.port == 3) || (exchange.port == 1 && exchange.slot == slot);
      if (toDevice && exchange.result != bus_result::kNotOpen) commands.push_back(exchange.command);
    }
    return commands;
  }

  // A late answer has already become a kNoReply result, so nothing is held back here.
  void ReleaseLate(int) override {}
  void Pull(int slot) override { sim_->SetSlot(slot, std::nullopt); }
  // The configuration still holds the module that Pull removed. The slot must be a backplane slot:
  // kCom3 is -1 and no valid index.
  void Return(int slot) override {
    sim_->SetSlot(slot, config_.slots[static_cast<std::size_t>(slot)]);
  }
  BusResult GoneResult() const override { return bus_result::kNoReply; }

 private:
  sim::SimConfig config_;
  std::optional<PluggableSim> sim_;
  std::optional<RecordingBus> bus_;  // goes before the simulator it records
};

class TtyHarness final : public BusHarness {
 public:
  void Plug(int slot, DeviceSpec device) override {
    const std::string name = slot == kCom3 ? "com3" : "slot" + std::to_string(slot);
    devices_[slot] = PlayDevice(dir_.Path(), name, std::move(device));
  }

  SerialBus& Bus() override {
    if (bus_) return *bus_;
    tty::TtyConfig config;
    config.lockDir = dir_.Path();
    for (const auto& [slot, device] : devices_) {
      if (slot == kCom3)
        config.com3Device = device->Name();
      else
        config.slots[static_cast<std::size_t>(slot)] = tty::TtyTarget{device->Name(), {}, {}};
    }
    bus_ = std::make_unique<tty::TtyBus>(config);
    return *bus_;
  }

  std::vector<std::string> Received(int slot, std::size_t count) override {
    // Throws for a slot that was never plugged, where the simulator gives an empty list.
    return devices_.at(slot)->Received(count);
  }
  void ReleaseLate(int slot) override { devices_.at(slot)->ReleaseLate(); }
  void Pull(int slot) override { devices_.at(slot)->Vanish(); }
  void Return(int slot) override { devices_.at(slot)->Return(); }
  BusResult GoneResult() const override { return bus_result::kDeviceGone; }

 private:
  // Declared first and so destroyed last, because the devices are started with its path.
  TempDir dir_;
  std::map<int, std::unique_ptr<PlayedDevice>> devices_;
  std::unique_ptr<tty::TtyBus> bus_;  // closed before the devices go
};

}  // namespace

std::unique_ptr<BusHarness> MakeHarness(Backend backend) {
  if (backend == Backend::kSim) return std::make_unique<SimHarness>();
  return std::make_unique<TtyHarness>();
}

}  // namespace vask::test
