/*
 * Finds a row of the constant port tables by one key and returns a pointer to that static row, or
 * null when none matches. Searches over kServicePorts never yield port 10002; those over
 * kListenerPorts can.
 */
#include "state/service_ports.h"

#include <algorithm>

namespace vask {
namespace {

template <std::size_t N, typename Matches>
const ServicePort* Find(const std::array<const ServicePort*, N>& ports, Matches matches) {
  const auto found = std::find_if(ports.begin(), ports.end(), matches);
  return found != ports.end() ? *found : nullptr;
}

}  // namespace

const ServicePort* ServiceOfTcpPort(int tcpPort) {
  return Find(kServicePorts, [=](const ServicePort* p) { return p->tcpPort == tcpPort; });
}

const ServicePort* ServiceOfStateIndex(PortStateIndex index) {
  return Find(kServicePorts, [=](const ServicePort* p) { return p->stateIndex == index; });
}

const ServicePort* ListenerClosedByComNumber(int comNumber) {
  return Find(kListenerPorts, [=](const ServicePort* p) {
    const auto& numbers = p->closedByComNumbers;
    // The serial row pads its numbers with -1, so without the sign test a comNumber of -1 would
    // match that listener.
    return comNumber >= 0 && std::find(numbers.begin(), numbers.end(), comNumber) != numbers.end();
  });
}

const ServicePort* ListenerOfTcpPort(int tcpPort) {
  return Find(kListenerPorts, [=](const ServicePort* p) { return p->tcpPort == tcpPort; });
}

int ListenerEntryOf(int tcpPort) {
  const ServicePort* listener = ListenerOfTcpPort(tcpPort);
  return listener != nullptr ? listener->listenerEntry : -1;
}

}  // namespace vask
