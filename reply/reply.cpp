#include "reply/reply.h"

#include <array>
#include <cassert>
#include <cstdio>
#include <string>

namespace vask {

void SendReply(SocketLayer& sockets, const PortRecord& connection, std::string_view text) {
  // One reply, one line: a CR or LF inside the text would end it early on the client's side.
  assert(text.find_first_of("\r\n") == std::string_view::npos);
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text).push_back('\r');
  // A reply never waits for a slow client: one that cannot go out at once is dropped.
  sockets.SendNow(connection.socketHandle, line);
}

void SendError(SocketLayer& sockets, const PortRecord& connection, std::int32_t code) {
  std::array<char, 24> text{};
  std::snprintf(text.data(), text.size(), "?%.2s%03d", controllerAddress.data(), code);
  SendReply(sockets, connection, text.data());
}

}  // namespace vask
