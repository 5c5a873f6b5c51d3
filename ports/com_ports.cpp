/*
 * Opens and closes the COM ports that serve client connections and records each outcome in the
 * shared gateway state. Opening goes from a state index through the service table to the bus, then
 * to the message board and comState; closing starts from a COM number instead. Both end by
 * deriving the worker's sleep time from the COM states, so those must be updated first.
 */
#include "ports/com_ports.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "slots/slot_scan.h"
#include "state/service_ports.h"
#include "state/time_stamp.h"

namespace vask {
namespace {

// An open port counts as opened again without asking the library.
bool OpenIfNeeded(Gateway& gateway, const ServicePort& side) {
  if (gateway.state.comState[side.stateIndex] == COM_OPENED) return true;
  const auto port = static_cast<ComPort>(side.comNumber & 0xFF);
  return gateway.bus.Open_Com(port, kComBaud, 8, 0, 0) == bus_result::kOk;
}

std::string AcceptDetail(const ServicePort& side, const std::string& address, SocketHandle socket) {
  std::array<char, 96> text{};
  std::snprintf(text.data(), text.size(), "...Server %d accept IP %s socket %jd.", side.tcpPort,
                address.c_str(), static_cast<std::intmax_t>(socket));
  return text.data();
}

// The client's address and record must be filled in before this runs, because the success text
// quotes them. An already open port is reported again, with the new client's details.
void OpenSide(Gateway& gateway, const ServicePort& side, const std::string& prefix) {
  GatewayState& state = gateway.state;
  if (!OpenIfNeeded(gateway, side)) {
    // Only COM_OPENED skips the bus call, so an occupied port is tried again at the next open.
    state.comState[side.stateIndex] = COM_OCCUPIED;
    state.messageBoard.SetPortStatus(
        prefix + std::string(side.comName) + " is occupied by another application,",
        std::string(side.occupiedAdvice));
    return;
  }
  state.messageBoard.SetPortStatus(
      prefix + std::string(side.comName) + " is opened successfully",
      AcceptDetail(side, state.*side.clientAddress, (state.*side.client).socketHandle));
  state.comState[side.stateIndex] = COM_OPENED;
}

}  // namespace

void OpenComPort(Gateway& gateway, PortStateIndex index) {
  GatewayState& state = gateway.state;
  const std::string prefix = TimeStampPrefix(gateway.clock);
  if (const ServicePort* side = ServiceOfStateIndex(index)) {
    // Set before the attempt: the slot bus is COM1 from the first admission on, opened or not.
    state.*side->comPort = side->comNumber;
    OpenSide(gateway, *side, prefix);
    const bool opened = state.comState[index] == COM_OPENED;
    // Runs also when the port was open before the call, so each successful open for this port
    // scans the slots afresh.
    if (opened && side->tcpPort == kBackplaneTcpPort) ScanSlots(gateway.slots);
  }
  ApplyPaceRule(state);
}

void CloseComPort(Gateway& gateway, int comNumber) {
  gateway.bus.Close_Com(static_cast<ComPort>(comNumber & 0xFF));  // its result tells us nothing
  GatewayState& state = gateway.state;
  // A number with no entry in the table leaves every comState as it was, though the bus has been
  // asked to close it.
  if (const ServicePort* listener = ListenerClosedByComNumber(comNumber)) {
    state.comState[listener->stateIndex] = COM_CLOSED;
  }
  ApplyPaceRule(state);
}

// With COM1 open and COM3 closed the sleep is 1 ms; closing COM1 then makes it 100.
void ApplyPaceRule(GatewayState& state) {
  const std::int32_t com1 = state.comState[kBackplaneService.stateIndex];
  const std::int32_t com3 = state.comState[kSerialService.stateIndex];
  if (com1 == COM_OPENED || com3 == COM_OPENED) {
    state.workerSleepMs = 1;
  } else if (com1 == COM_CLOSED && com3 == COM_CLOSED) {
    state.workerSleepMs = 100;
  }
  // Otherwise a port is occupied and none is open: the pace stays as it was.
}

}  // namespace vask
