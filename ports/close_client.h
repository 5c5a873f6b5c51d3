#pragma once
// The one way a client connection ends or a listener entry is emptied.
#include "ports/gateway_context.h"

namespace vask {

inline constexpr int kClientForm = 0;
inline constexpr int kListenerForm = 1;
inline constexpr int kOrdinaryClose = 0;
inline constexpr int kIdleClose = 1;  // the client was silent too long

// Closes the COM port of the record's tcpPort with its closing text, the socket (once: a closed
// record holds -1), and resets the record (client form) or the listener entry (listener form).
void CloseClient(Gateway& gateway, int form, PortRecord& record, int reason);

// Closes the port-10000 client and then the port-10003 client, and ends the application.
void CloseBothClientsAndExit(Gateway& gateway);

}  // namespace vask
