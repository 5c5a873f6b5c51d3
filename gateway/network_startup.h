#pragma once
// Network start-up: the socket layer, the wait for a usable local address, and the three
// listeners entered into the ListenerTable.
#include <cstdint>
#include <string>
#include <vector>

#include "context/gateway_context.h"
#include "state/service_ports.h"
#include "state/shared_text.h"

namespace vask {

inline constexpr std::uint32_t kIdleLimitMs = 30000;  // the closing text says 30 s whatever it is
inline constexpr std::uint32_t kStartupLimitMs = 20000;  // how long the socket layer may refuse
inline constexpr int kAddressWaitPauses = 10;
inline constexpr std::uint32_t kAddressWaitPauseMs = 1000;
inline constexpr int kListenBacklog = 1;

inline constexpr const char* kLoopbackText = "127.0.0.1";

struct NetworkConfig {
  std::uint32_t bindAddress = 0;  // IPv4, host byte order; 0 binds every local address
  int portOffset = 0;             // added to the service numbers when binding, nothing else
  bool waitForAddress = true;     // false skips the wait for a non-loop-back address
  std::uint32_t idleLimitMs = kIdleLimitMs;  // 0: a quiet client is never disconnected
  bool refuseExitCommands = false;           // no client may end the gateway
};

// A service port that could not listen: its real port number (the service number moved by the
// offset), the result of CreateListener and the system's text for it (the code alone does not
// say which system's table gives the text).
struct ListenFailure {
  int port;
  int result;
  std::string reason;
};

struct ServiceStart {
  std::vector<ListenFailure> failures;  // port 10000's first
  bool ServesNothing() const { return failures.size() == kServicePorts.size(); }
};

// Idle limits, the socket layer, the address wait (localIpText: the bind address when one is
// given, else the one found), the listeners 10000, 10002 and 10003, and no slot marked. Runs
// once, before the worker exists.
ServiceStart StartServers(Gateway& gateway, const NetworkConfig& config);

// The one line for standard error when no service port listens, naming each port and the
// system's reason.
std::string NothingToServeText(const ServiceStart& start);

// Resets the listener entries and both client records, starts the socket layer (retrying for
// up to kStartupLimitMs) and looks up the local address. 1 when started, -1 when not.
int NetworkInit(Gateway& gateway, SharedText& addressText);

// The host name's first IPv4 address when it lies outside 127.0.0.0/8, else the first non-loop-back
// interface address, else "127.0.0.1". No host name, or one that does not resolve, leaves
// addressText as it was.
void ResolveLocalAddress(SocketLayer& sockets, SharedText& addressText);

// port: a service number. 0 when entered into the ListenerTable; -1 when the socket could not
// be created; else the error code of the bind or listen that failed.
int CreateListener(Gateway& gateway, const NetworkConfig& config, int port);

}  // namespace vask
