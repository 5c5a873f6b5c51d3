#pragma once
// The two ways a composed answer leaves the gateway: a reply line sent only when the client's
// socket can take it at once, and an error reply built from a code. A reply leaves whole or
// not at all: what the socket did not take of it goes before anything else to that client.
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/socket_layer.h"
#include "state/gateway_state.h"

namespace vask {

inline constexpr std::string_view controllerAddress = "01";

// Sends text and one CR in one send, when the socket takes any of it right now; else nothing.
// What it does not take stays in connection.unsent. The text holds no CR or LF (asserted in
// debug builds): callers end what they relay before one. Nothing is sent while the rest of an
// earlier reply waits: the worker handles no line of the client then.
void SendReply(SocketLayer& sockets, PortRecord& connection, std::string_view text);
// Sends line, a reply's text already followed by its CR in the caller's buffer, as SendReply
// sends one; it saves the copy into a line of its own.
void SendReplyLine(SocketLayer& sockets, PortRecord& connection, std::span<const char> line);
// Sends "?01" and the code in at least three decimal digits through SendReply.
void SendError(SocketLayer& sockets, PortRecord& connection, std::int32_t code);
// Sends what the socket takes now of the rest of the client's last reply. True when none is
// left: all gone, or dropped because the socket failed (the receive step finds out).
bool SendUnsentRest(SocketLayer& sockets, PortRecord& connection);

}  // namespace vask
