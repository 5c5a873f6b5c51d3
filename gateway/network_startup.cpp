#include "gateway/network_startup.h"

#include <string>
#include <vector>

#include "platform/diagnostics.h"
#include "platform/result.h"
#include "state/time_stamp.h"

namespace vask {
namespace {

bool IsLoopback(std::uint32_t ipv4) {
  return (ipv4 >> 24) == 127;
}

const std::uint32_t* FirstOutsideLoopback(const std::vector<std::uint32_t>& addresses) {
  for (const std::uint32_t& a : addresses) {
    if (!IsLoopback(a)) return &a;
  }
  return nullptr;
}

// what: "create socket", "bind" or "listen". The failure texts carry no time stamp. Port 10002
// reports nothing.
void ReportFailure(Gateway& gateway, const NetworkConfig& config, int port, const char* what) {
  if (const ServicePort* listener = ListenerOfTcpPort(port)) {
    gateway.events.ListenFailed(*listener, config.bindAddress, port + config.portOffset);
  }
  const ServicePort* service = ServiceOfTcpPort(port);
  if (service == nullptr) return;
  gateway.state.messageBoard.SetListenerStatus("Server port " + std::to_string(port) + " " + what +
                                               " failed !");
}

void ReportListening(Gateway& gateway, int port) {
  const ServicePort* service = ServiceOfTcpPort(port);
  if (service == nullptr) return;
  gateway.state.messageBoard.SetListenerStatus(TimeStampPrefix(gateway.clock) + "Server port " +
                                               std::to_string(port) + " listening for " +
                                               std::string(service->comName) + " ...");
}

// A bind or listen that failed: the socket goes, and with no listener entered yet so does the
// socket layer. The table stays as it was.
Failure AbandonListener(Gateway& gateway, const NetworkConfig& config, SocketHandle socket,
                        int port, const char* what, const Result<void>& failed) {
  ReportFailure(gateway, config, port, what);
  diag::Error("port {}: {} on {}:{} failed: {}", port, what, Ipv4Text(config.bindAddress),
              port + config.portOffset, failed.Error());
  gateway.sockets.Close(socket);
  if (gateway.state.listenerCount == 0) gateway.sockets.Cleanup();
  return failed.Why();
}

// Each listener has its own entry, so that admission follows the port even when another
// listener failed; listenerCount still counts the listeners entered.
void EnterListener(Gateway& gateway, SocketHandle socket, int port) {
  GatewayState& state = gateway.state;
  int index = ListenerEntryOf(port);
  if (index < 0) index = state.listenerCount;
  PortRecord& entry = state.listenerTable[static_cast<std::size_t>(index)];
  entry.createdTick = gateway.clock.TickMs();
  entry.listenerMark = -1;
  entry.tableIndex = index;
  entry.tcpPort = port;
  // The service port as a 16-bit value in network byte order; nothing reads it.
  const auto p = static_cast<std::uint16_t>(port);
  entry.peerPort = static_cast<std::uint16_t>((p >> 8) | (p << 8));
  entry.socketHandle = socket;
  entry.active = 1;
  ++state.listenerCount;
}

// Start the socket layer again until the address is not the loop-back one, at most
// kAddressWaitPauses times with a pause after each loop-back answer.
void WaitForAddress(Gateway& gateway) {
  SharedText& address = gateway.state.localIpText;
  for (int attempt = 0; attempt < kAddressWaitPauses; ++attempt) {
    gateway.sockets.Cleanup();
    NetworkInit(gateway, address);
    if (address.Get() != kLoopbackText) return;
    gateway.clock.PauseMs(kAddressWaitPauseMs);
  }
}

// CreateListener with the failure's text beside its code.
Result<void> Listen(Gateway& gateway, const NetworkConfig& config, int port) {
  SocketLayer& sockets = gateway.sockets;
  const Result<SocketHandle> socket = sockets.CreateStreamSocket();
  if (!socket) {
    ReportFailure(gateway, config, port, "create socket");
    diag::Error("port {}: no socket could be created", port);
    sockets.Cleanup();  // whatever listeners exist already
    return Failure{"no socket could be created", -1};
  }
  const auto boundPort = static_cast<std::uint16_t>(port + config.portOffset);
  if (const Result<void> bound = sockets.Bind(*socket, config.bindAddress, boundPort); !bound) {
    return AbandonListener(gateway, config, *socket, port, "bind", bound);
  }
  if (const Result<void> listening = sockets.Listen(*socket, kListenBacklog); !listening) {
    return AbandonListener(gateway, config, *socket, port, "listen", listening);
  }
  ReportListening(gateway, port);
  EnterListener(gateway, *socket, port);
  if (const ServicePort* listener = ListenerOfTcpPort(port)) {
    gateway.events.Listening(*listener, config.bindAddress, boundPort);
  }
  return {};
}

}  // namespace

ServiceStart StartServers(Gateway& gateway, const NetworkConfig& config) {
  GatewayState& state = gateway.state;
  for (const ServicePort* listener : kListenerPorts) {
    state.idleTimeoutMs[listener->stateIndex] = config.idleLimitMs;
  }
  state.exitCommandsRefused = config.refuseExitCommands;

  NetworkInit(gateway, state.localIpText);
  if (config.waitForAddress) WaitForAddress(gateway);
  // Listeners bound to one address are reached there alone: the address to show is that one.
  if (config.bindAddress != 0) state.localIpText.Set(Ipv4Text(config.bindAddress));

  ServiceStart start;
  for (const ServicePort* listener : kListenerPorts) {
    const Result<void> listened = Listen(gateway, config, listener->tcpPort);
    if (!listened && listener->Served()) {
      start.failures.push_back(
          {listener->tcpPort + config.portOffset, listened.ErrorCode(), listened.Error()});
    }
  }
  gateway.slots.selection.ClearDisplaySlot();
  return start;
}

std::string NothingToServeText(const ServiceStart& start) {
  std::string text = "no service port can listen";
  const char* separator = ": ";
  for (const ListenFailure& failure : start.failures) {
    const std::string reason = failure.result == -1 ? "no socket could be created" : failure.reason;
    text += separator + std::string("port ") + std::to_string(failure.port) + ": " + reason;
    separator = "; ";
  }
  return text;
}

int NetworkInit(Gateway& gateway, SharedText& addressText) {
  GatewayState& state = gateway.state;
  for (PortRecord& entry : state.listenerTable) ResetPortRecord(entry);
  for (const ServicePort* service : kServicePorts) ResetPortRecord(state.*service->client);

  // Retried at once, without a pause, until the limit: the original platform's start-up call
  // can refuse for a while after boot.
  const std::uint32_t start = gateway.clock.TickMs();
  while (!gateway.sockets.Startup()) {
    if (gateway.clock.TickMs() - start >= kStartupLimitMs) return -1;
  }
  ResolveLocalAddress(gateway.sockets, addressText);
  return 1;
}

void ResolveLocalAddress(SocketLayer& sockets, SharedText& addressText) {
  const std::string hostName = sockets.HostName();
  if (hostName.empty()) return;
  const std::vector<std::uint32_t> hostAddresses = sockets.ResolveIPv4(hostName);
  if (hostAddresses.empty()) return;

  // Linux hosts often map their own name to 127.0.1.1; the interfaces know better.
  if (!IsLoopback(hostAddresses.front())) {
    addressText.Set(Ipv4Text(hostAddresses.front()));
    return;
  }
  const std::vector<std::uint32_t> interfaces = sockets.InterfaceIPv4();
  const std::uint32_t* found = FirstOutsideLoopback(interfaces);
  addressText.Set(found != nullptr ? Ipv4Text(*found) : kLoopbackText);
}

int CreateListener(Gateway& gateway, const NetworkConfig& config, int port) {
  const Result<void> listened = Listen(gateway, config, port);
  return listened ? 0 : listened.ErrorCode();
}

}  // namespace vask
