#pragma once
// The two ways a composed answer leaves the gateway: a reply line sent only when the client's
// socket can take it at once, and an error reply built from a code.
#include <cstdint>
#include <string_view>

#include "platform/socket_layer.h"
#include "state/gateway_state.h"

namespace vask {

inline constexpr std::string_view controllerAddress = "01";

// Sends text and one CR in one send, when the socket is writable right now; else nothing. The
// text holds no CR or LF (asserted in debug builds): callers end what they relay before one.
void SendReply(SocketLayer& sockets, const PortRecord& connection, std::string_view text);
// Sends "?01" and the code in at least three decimal digits through SendReply.
void SendError(SocketLayer& sockets, const PortRecord& connection, std::int32_t code);

}  // namespace vask
