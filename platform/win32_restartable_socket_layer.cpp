#include "platform/restartable_socket_layer.h"

namespace vask {

// Windows binds past connections in TIME_WAIT as it is; SO_REUSEADDR would there let another
// program bind the same port beside ours.
Result<SocketHandle> RestartableSocketLayer::CreateStreamSocket() {
  return SystemSocketLayer::CreateStreamSocket();
}

}  // namespace vask
