#include "ports/close_client.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "ports/com_ports.h"
#include "state/service_ports.h"
#include "state/time_stamp.h"

namespace vask {
namespace {

// The idleness text says 30 seconds whatever idleTimeoutMs holds.
std::string ClosingText(std::string_view comName, SocketHandle socket, CloseReason reason) {
  std::array<char, 96> text{};
  if (reason == CloseReason::kIdle) {
    std::snprintf(
        text.data(), text.size(), "Socket %jd,%.*s closed.Client no operation over 30 seconds.",
        static_cast<std::intmax_t>(socket), static_cast<int>(comName.size()), comName.data());
  } else {
    std::snprintf(text.data(), text.size(), "Socket %jd and %.*s closed.",
                  static_cast<std::intmax_t>(socket), static_cast<int>(comName.size()),
                  comName.data());
  }
  return text.data();
}

// Closes the COM port that goes with the record's TCP port and reports it; other ports have none.
void CloseComOfRecord(Gateway& gateway, const PortRecord& record, CloseReason reason) {
  const ServicePort* service = ServiceOfTcpPort(record.tcpPort);
  if (service == nullptr) return;
  const std::string prefix = TimeStampPrefix(gateway.clock);
  GatewayState& state = gateway.state;
  CloseComPort(gateway, state.*service->comPort);
  state.messageBoard.SetConnectionEvent(prefix +
                                        ClosingText(service->comName, record.socketHandle, reason));
}

// Before the reset, while the record still says whether it held a client.
void TellWatcher(Gateway& gateway, CloseForm form, const PortRecord& record, CloseReason reason) {
  const ServicePort* port = ListenerOfTcpPort(record.tcpPort);
  if (record.active == 0 || port == nullptr) return;
  if (form == CloseForm::kListener) {
    gateway.events.ListenerClosed(*port);
  } else {
    gateway.events.Closed(*port, reason);
  }
}

}  // namespace

void CloseClient(Gateway& gateway, CloseForm form, PortRecord& record, CloseReason reason) {
  TellWatcher(gateway, form, record, reason);
  CloseComOfRecord(gateway, record, reason);
  const SocketHandle socket = record.socketHandle;
  if (form != CloseForm::kListener) {
    // Released first: once closed, the number may come back as the other worker's next client,
    // which must not be taken for this record's.
    ResetPortRecord(record);
    if (socket != kNoSocket) gateway.sockets.Close(socket);
    return;
  }
  if (socket != kNoSocket) gateway.sockets.Close(socket);
  GatewayState& state = gateway.state;
  if (state.listenerCount > 0) {
    ResetPortRecord(record);
    --state.listenerCount;
    return;
  }
  // No listener left to count: release the socket layer and keep the entry, but forget the
  // handle just closed so that a later close cannot hit a descriptor that reuses its number.
  gateway.sockets.Cleanup();
  record.socketHandle = kNoSocket;
}

void CloseEveryClientRecord(Gateway& gateway) {
  for (const ServicePort* listener : kListenerPorts) {
    CloseClient(gateway, CloseForm::kClient, gateway.state.*listener->client,
                CloseReason::kShutdown);
  }
}

void CloseEverySocket(Gateway& gateway) {
  GatewayState& state = gateway.state;
  const auto closeSocketOf = [&gateway](CloseForm form, PortRecord& record) {
    TellWatcher(gateway, form, record, CloseReason::kQuit);
    if (record.socketHandle != kNoSocket) gateway.sockets.Close(record.socketHandle);
    ResetPortRecord(record);
  };
  for (PortRecord& entry : state.listenerTable) {
    if (entry.active == 0) continue;
    closeSocketOf(CloseForm::kListener, entry);
    if (state.listenerCount > 0) --state.listenerCount;
  }
  for (const ServicePort* service : kServicePorts) {
    closeSocketOf(CloseForm::kClient, state.*service->client);
  }
}

void CloseBothClientsAndExit(Gateway& gateway) {
  if (!EndOtherWorkers(gateway)) return;  // another worker is ending the gateway
  for (const ServicePort* service : kServicePorts) {
    CloseClient(gateway, CloseForm::kClient, gateway.state.*service->client, CloseReason::kExit);
  }
  gateway.app.Exit(0);
}

}  // namespace vask
