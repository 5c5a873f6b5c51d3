#pragma once
// The program's sockets. Listeners may bind while connections of an earlier run of the
// gateway still linger in TIME_WAIT on their ports, as the original platform allows; without
// this a restart within a minute of an idle close would find its ports "taken" on Linux.
#include "platform/socket_layer.h"

namespace vask {

class RestartableSocketLayer final : public SystemSocketLayer {
 public:
  Result<SocketHandle> CreateStreamSocket() override;
};

}  // namespace vask
