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
  answer = answer.substr(0, answer.find_first_of("\r\n"));
  const std::size_t n = std::min(answer.size(), reply.size() - 1);
  std::copy_n(answer.data(), n, reply.data());
  reply[n] = '\0';
}

}  // namespace vask
