#pragma once
// vask-client: sends commands to a gateway port and prints each reply on a line of its own.
#include <iosfwd>

namespace vask::tools {

struct ClientIo {
  std::istream& in;
  bool inIsTerminal;  // then: interactive, with line editing and history
  std::ostream& out;  // the replies, one per line
  std::ostream& err;  // what the client has to say about them
};

// Exit codes: 0 every command got its reply, 1 a reply did not come, 2 a usage error,
// 3 no connection or not admitted.
inline constexpr int kClientAllAnswered = 0;
inline constexpr int kClientReplyMissing = 1;
inline constexpr int kClientUsage = 2;
inline constexpr int kClientNotAdmitted = 3;

int RunClient(int argc, const char* const* argv, const ClientIo& io);

}  // namespace vask::tools
