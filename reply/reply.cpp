#include "reply/reply.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdio>

namespace vask {

void SendReply(SocketLayer& sockets, PortRecord& connection, std::string_view text) {
  // No reply is longer: the longest, a device's answer, has 511 characters.
  if (text.size() >= kMaxReplyBytes) return;
  std::array<char, kMaxReplyBytes> line;  // filled up to the CR, and sent no further
  std::copy(text.begin(), text.end(), line.begin());
  line[text.size()] = '\r';
  SendReplyLine(sockets, connection, std::span<const char>(line.data(), text.size() + 1));
}

[[gnu::hot]] void SendReplyLine(SocketLayer& sockets, PortRecord& connection,
                                std::span<const char> line) {
  // One reply, one line: a CR or LF inside the text would end it early on the client's side.
  assert(!line.empty() && line.back() == '\r');
  assert(std::string_view(line.data(), line.size() - 1).find_first_of("\r\n") ==
         std::string_view::npos);
  UnsentReply& unsent = connection.unsent;
  if (!unsent.Empty() || line.size() > kMaxReplyBytes) return;
  // A reply never waits for a slow client: one that cannot go out at once is dropped.
  const long sent = sockets.SendNow(connection.socketHandle, line);
  unsent.lastDropped = sent <= 0;
  // Only a reply the socket took in part leaves a rest: unsent stays empty otherwise.
  if (sent > 0 && static_cast<std::size_t>(sent) < line.size()) {
    unsent.Keep(line, static_cast<std::size_t>(sent));
  }
}

void SendError(SocketLayer& sockets, PortRecord& connection, std::int32_t code) {
  std::array<char, 24> text{};
  std::snprintf(text.data(), text.size(), "?%.2s%03d", controllerAddress.data(), code);
  SendReply(sockets, connection, text.data());
}

bool SendUnsentRest(SocketLayer& sockets, PortRecord& connection) {
  UnsentReply& unsent = connection.unsent;
  if (unsent.Empty()) return true;
  const long sent = sockets.SendNow(connection.socketHandle, unsent.Rest());
  if (sent < 0) {
    unsent.Drop();
  } else {
    unsent.Sent(static_cast<std::size_t>(sent));
  }
  return unsent.Empty();
}

}  // namespace vask
