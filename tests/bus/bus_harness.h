#pragma once
// The same devices played on either backend, so that one set of contract tests runs on both:
// the simulator, and the tty backend over real lines (pseudo-terminals; under Wine, COM ports
// mapped to them).
#include <memory>
#include <string>
#include <vector>

#include "bus/serial_bus.h"
#include "tests/support/played_device.h"

namespace vask::test {

enum class Backend { kSim, kTty };

inline constexpr int kCom3 = -1;  // the "slot" of the COM3 device

class BusHarness {
 public:
  virtual ~BusHarness() = default;
  // Devices are plugged before the first Bus() call, which builds the bus from them.
  virtual void Plug(int slot, DeviceSpec device) = 0;
  virtual SerialBus& Bus() = 0;
  // The commands that reached the device, once count of them have (the tty device runs in a
  // thread of its own).
  virtual std::vector<std::string> Received(int slot, std::size_t count) = 0;
  virtual void ReleaseLate(int slot) = 0;    // late answers are written now
  virtual void Pull(int slot) = 0;           // the device vanishes
  virtual void Return(int slot) = 0;         // and comes back
  virtual BusResult GoneResult() const = 0;  // what an exchange with a pulled device gives
};

std::unique_ptr<BusHarness> MakeHarness(Backend backend);

}  // namespace vask::test
