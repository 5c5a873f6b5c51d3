#pragma once
// Opening and closing the COM port behind a client port, with the pace of the worker.
#include "context/gateway_context.h"

namespace vask {

inline constexpr std::uint32_t kComBaud = 115200;

// index: the port state index of port 10000 (COM1, followed by a slot scan) or of port 10003
// (COM3); any other opens nothing. The outcome is read from comState.
void OpenComPort(Gateway& gateway, PortStateIndex index);
// comNumber: a COM number (backplanePort or serialPort); sets the comState entry it selects in
// the service-port table closed.
void CloseComPort(Gateway& gateway, int comNumber);
// workerSleepMs: 1 while COM1 or COM3 is open, 100 when both are closed, else unchanged.
void ApplyPaceRule(GatewayState& state);

}  // namespace vask
