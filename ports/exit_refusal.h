#pragma once
// The deployments where no client on the network may end the gateway: the lines that would
// end it are refused, each told on standard error with the client's address.
#include <string_view>

#include "context/gateway_context.h"

namespace vask {

// True, with the refusal told, when exit commands are refused; the caller then answers as the
// command allows (an error reply where it has a reply, nothing where it has none).
bool ExitRefused(Gateway& gateway, int tcpPort, std::string_view command);

}  // namespace vask
