#include "state/service_ports.h"

namespace vask {
namespace {

template <typename Field>
const ServicePort* Find(Field field, int value) {
  for (const ServicePort* service : kServicePorts) {
    if (service->*field == value) return service;
  }
  return nullptr;
}

}  // namespace

const ServicePort* ServiceOfTcpPort(int tcpPort) {
  return Find(&ServicePort::tcpPort, tcpPort);
}
const ServicePort* ServiceOfPortSlot(int portSlot) {
  return Find(&ServicePort::portSlot, portSlot);
}

int ListenerEntryOf(int tcpPort) {
  if (tcpPort == kIdleTcpPort) return kIdleListenerEntry;
  const ServicePort* service = ServiceOfTcpPort(tcpPort);
  return service != nullptr ? service->listenerEntry : -1;
}

}  // namespace vask
