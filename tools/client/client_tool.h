#pragma once
// vask-client: sends commands to a gateway port and prints each reply on a line of its own.
#include <iosfwd>

#include "platform/clock.h"

namespace vask::tools {

struct ClientIo {
  std::istream& in;
  bool inIsTerminal;   // then, without commands: interactive, with line editing and history
  std::ostream& out;   // the replies, one per line
  bool outIsTerminal;  // then control characters in a reply are shown escaped
  std::ostream& err;   // what the client has to say about them
  Clock& clock;        // the pause before another try after a refused admission
};

// Exit codes; the manual page lists each under EXIT STATUS. They rank what a script must
// distrust, so when several apply the highest holds (2 ends before anything is sent).
inline constexpr int kClientAllAnswered = 0;  // every reply came and none is an error reply
inline constexpr int kClientErrorReply = 1;   // a reply began with "?", or admission was refused
inline constexpr int kClientUsage = 2;
// A reply did not come in time; each such reply has its placeholder line on standard output.
inline constexpr int kClientReplyMissing = 3;
// No connection or no admission notice (no gateway there), or the gateway closed the
// connection before every command was sent and answered: the output is incomplete.
inline constexpr int kClientConnectionFailed = 4;

int RunClient(int argc, const char* const* argv, const ClientIo& io);

}  // namespace vask::tools
