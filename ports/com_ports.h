#pragma once
// Opening and closing the COM port behind a client port, with the pace of the worker.
#include "context/gateway_context.h"

namespace vask {

inline constexpr std::uint32_t kComBaud = 115200;

// slot: the comState index, 0 for COM1 (followed by a slot scan) or 3 for COM3; others open
// nothing. The outcome is read from comState.
void OpenComPort(Gateway& gateway, int slot);
// comNumber: a COM number (backplanePort or serialPort); sets its comState entry closed.
void CloseComPort(Gateway& gateway, int comNumber);
// workerSleepMs: 1 while COM1 or COM3 is open, 100 when both are closed, else unchanged.
void ApplyPaceRule(GatewayState& state);

}  // namespace vask
