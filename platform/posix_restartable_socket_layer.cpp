#include "platform/restartable_socket_layer.h"

#include <sys/socket.h>

namespace vask {

Result<SocketHandle> RestartableSocketLayer::CreateStreamSocket() {
  Result<SocketHandle> s = SystemSocketLayer::CreateStreamSocket();
  if (!s) return s;
  // Linux still refuses a second listener on the same port; only lingering connections pass.
  const int on = 1;
  ::setsockopt(static_cast<int>(*s), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  return s;
}

}  // namespace vask
