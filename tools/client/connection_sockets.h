#pragma once
// What a gateway connection asks of the system's sockets, a file per platform
// (posix_gateway_connection.cpp, win32_gateway_connection.cpp); the order of the addresses,
// the sending of a whole line and the reading into what is pending are the same on both.
#include "socket_headers.h"  // the system's, for getaddrinfo's list

#include <span>
#include <string_view>

#include "platform/result.h"
#include "tools/client/gateway_connection.h"

namespace vask::tools {

// Winsock for the client's whole run; nothing to start on POSIX.
Result<void> StartSockets();
// getaddrinfo's failure code, as the system words it.
Failure LookupFailure(int code);
// A non-blocking connect bounded by timeoutMs; the socket is blocking again afterwards.
Result<ClientSocket> ConnectOne(const addrinfo& a, int timeoutMs);
// Waits for room and sends what the socket takes: the count, 0 or negative once it is broken.
long SendSome(const ClientSocket& socket, std::string_view bytes);
// True when within timeoutMs there are bytes to read or the stream has ended.
bool WaitReadable(const ClientSocket& socket, int timeoutMs);
// The count read, 0 when the gateway closed, negative when the connection broke.
long ReceiveSome(const ClientSocket& socket, std::span<char> buffer);

}  // namespace vask::tools
