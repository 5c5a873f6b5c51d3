#pragma once
// The one way a client connection ends or a listener entry is emptied.
#include "context/gateway_context.h"

namespace vask {

enum class CloseForm { kClient, kListener };
enum class CloseReason {
  kOrdinary,
  kIdle,  // the client was silent too long
};

// Closes the COM port of the record's tcpPort with its closing text, the socket (once: a closed
// record holds -1), and resets the record (client form) or the listener entry (listener form).
void CloseClient(Gateway& gateway, CloseForm form, PortRecord& record, CloseReason reason);

// Closes the port-10000 client and then the port-10003 client, and ends the application.
void CloseBothClientsAndExit(Gateway& gateway);

// The three client records in the order of the operator's Exit: port 10000, 10002, 10003.
void CloseEveryClientRecord(Gateway& gateway);

}  // namespace vask
