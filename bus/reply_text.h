#pragma once
// How every backend hands an answer to the caller of Send_Receive_Cmd.
#include <algorithm>
#include <span>
#include <string_view>

namespace vask {

// The answer as a NUL-terminated text, cut to reply.size() - 1 characters; nothing when the
// buffer has no room even for the NUL. It ends before a CR or LF inside it: the gateway relays
// answers as lines, and a line end inside one would split the client's reply in two.
inline void StoreReply(std::string_view answer, std::span<char> reply) {
  if (reply.empty()) return;
  // Cut to the buffer first: the line ends are then looked for only where they would matter.
  answer = answer.substr(0, reply.size() - 1);
  answer = answer.substr(0, std::min(answer.find('\r'), answer.find('\n')));
  std::copy_n(answer.data(), answer.size(), reply.data());
  reply[answer.size()] = '\0';
}

}  // namespace vask
