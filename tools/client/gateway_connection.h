#pragma once
// One TCP connection to a gateway port, as a client sees it: lines out with their CR added,
// replies in up to their CR. The socket calls are a file per platform
// (posix_gateway_connection.cpp, win32_gateway_connection.cpp).
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/unique_handle.h"

namespace vask::tools {

// A descriptor on POSIX, a SOCKET on Windows.
struct ClientSocketTraits {
  using Value = std::intptr_t;
  static constexpr Value kNone = -1;
  static bool Valid(Value s) { return s != kNone; }
  static void Close(Value s);
};
using ClientSocket = UniqueHandle<ClientSocketTraits>;

enum class ReadResult { kLine, kTimeout, kClosed };

class GatewayConnection {
 public:
  // Tries each address of host in turn, each for at most timeoutMs. The failure: the last
  // address's reason.
  static Result<GatewayConnection> Open(const std::string& host, int port, int timeoutMs);

  bool Send(std::string_view line);  // false once the connection is gone
  // One reply without its CR; kClosed when the gateway closed first (line: any unended bytes).
  ReadResult ReadLine(int timeoutMs, std::string& line);
  // True when the gateway closes within timeoutMs and sends nothing before.
  bool ClosesWithin(int timeoutMs);
  // Whatever arrived unasked since the last reply (a reply that came after its time was up).
  std::string TakeUnread();
  bool Closed() const { return closed_; }

 private:
  explicit GatewayConnection(ClientSocket socket) : socket_(std::move(socket)) {}
  bool ReadMore(int timeoutMs);  // false on timeout or close

  ClientSocket socket_;
  std::string pending_;
  bool closed_ = false;
};

}  // namespace vask::tools
