#pragma once
// The one way a client connection ends or a listener entry is emptied.
#include "context/gateway_context.h"

namespace vask {

enum class CloseForm { kClient, kListener };

// Closes the COM port of the record's tcpPort with its closing text, the socket (once: a closed
// record holds -1), and resets the record (client form) or the listener entry (listener form).
// The watcher learns of each admitted client closed, and of each listener.
void CloseClient(Gateway& gateway, CloseForm form, PortRecord& record, CloseReason reason);

// Ends the other workers, closes the port-10000 client and then the port-10003 client, and
// ends the application: a 'q' line or an exit command. Nothing when another worker is ending
// the gateway already.
void CloseBothClientsAndExit(Gateway& gateway);

// The three client records in the order of the operator's Exit: port 10000, 10002, 10003, as
// the gateway stops.
void CloseEveryClientRecord(Gateway& gateway);

// Every listener and client socket left, closed and its record emptied, without COM ports or
// texts: what the quit command leaves when the worker ends.
void CloseEverySocket(Gateway& gateway);

}  // namespace vask
