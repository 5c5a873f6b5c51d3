#pragma once
// The system calls beneath the loopback clients, one file for each system.
#include "platform/socket_layer.h"

namespace vask::test {

// True when 127.0.0.1:port can be bound now, without SO_REUSEADDR.
bool LoopbackPortFree(int port);
// Locks byte block of a file shared by every test process, until this process ends however it
// ends; false when another process holds it.
bool LockSharedByte(int block);
// After fd became readable: true when the peer closed or reset the connection.
bool ClosedOrReset(SocketHandle fd);

}  // namespace vask::test
