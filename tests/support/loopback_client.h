#pragma once
// Real TCP on 127.0.0.1 for tests: free service ports, clients, and waits on explicit signals
// (a readable socket, a CR, the peer's close) instead of sleeps.
#include <cstdint>
#include <string>
#include <string_view>

#include "loopback_socket_type.h"  // from tests/support/posix/ or tests/support/win32/
#include "platform/socket_layer.h"

namespace vask::test {

inline constexpr std::uint32_t kLoopbackAddress = 0x7F000001;  // 127.0.0.1, host byte order
inline constexpr int kReadyWaitMs = 10000;  // generous: only a broken gateway takes this long

// A port offset whose three service ports (10000, 10002, 10003 moved by it) and 10001 are free
// now and kept for this process alone until it ends: tests running beside it never get them.
int FreePortOffset();
// One more free port below 32768, for a listener beside the three services (10001 of a fresh
// offset, which no gateway binds).
int FreeLoopbackPort();

// receiveBuffer: the client socket's buffer in bytes, set before it connects (so that its
// window is that small); 0 leaves the system's.
LoopbackSocket ConnectLoopback(int port, int receiveBuffer = 0);
// A socket listening on 127.0.0.1:port, holding the port as another program would.
LoopbackSocket ListenLoopback(int port);
void SendText(SocketHandle fd, std::string_view text);
// True once fd has something to read (data or the peer's close) within timeoutMs.
bool WaitForReadable(SocketHandle fd, int timeoutMs = kReadyWaitMs);
// Reads until a CR has arrived, the peer closed or timeoutMs passed: everything received.
std::string ReadReply(SocketHandle fd, int timeoutMs = kReadyWaitMs);
// Reads until the peer closes (true) or timeoutMs passes (false); the bytes go to received.
bool WaitForPeerClose(SocketHandle fd, std::string* received = nullptr,
                      int timeoutMs = kReadyWaitMs);

}  // namespace vask::test
