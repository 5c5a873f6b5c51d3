#pragma once
// A gateway whose clients are admitted the way the worker admits them: record, address, then
// the COM port. Slot 1 holds a module, so a scan after COM1 opens finds something.
#include <string>

#include "ports/com_ports.h"
#include "tests/support/test_gateway.h"

namespace vask::test {

// One client port with its COM port, as admission sees it.
using Side = ServicePort;
inline constexpr const Side& kCom1Side = kBackplaneService;
inline constexpr const Side& kCom3Side = kSerialService;

struct PortsGateway {
  PortsGateway() {
    t.sim.SetSlot(1, ModuleOf("QX217", "A2.04"));
    t.clock.SetLocalTime({9, 5, 3});  // the prefix pads each number to two digits
  }

  ClientEnd Admit(const Side& side, const char* address = "192.168.0.7") {
    ClientEnd client = t.Connect(Record(side), side.tcpPort);
    t.state.*side.clientAddress = address;
    OpenComPort(t.gateway, side.stateIndex);
    return client;
  }
  // Another application holds the port (or lets go of it).
  void HoldElsewhere(const Side& side, bool held) {
    sim::SimConfig config = t.sim.Config();
    (side.comNumber == 1 ? config.backplaneOpenResult : config.com3.openResult) =
        held ? bus_result::kOpenFailed : bus_result::kOk;
    t.sim.SetConfig(config);
  }
  PortRecord& Record(const Side& side) { return t.state.*side.client; }
  std::int32_t ComState(const Side& side) const { return t.state.comState[side.stateIndex]; }

  TestGateway t;
};

}  // namespace vask::test
