#include "ports/exit_refusal.h"

#include <string>
#include "platform/diagnostics.h"

#include "platform/printable.h"
#include "state/service_ports.h"

namespace vask {

bool ExitRefused(Gateway& gateway, int tcpPort, std::string_view command) {
  if (!gateway.state.exitCommandsRefused) return false;
  const ServicePort* service = ServiceOfTcpPort(tcpPort);
  const std::string_view client =
      service != nullptr ? std::string_view(gateway.state.*service->clientAddress) : "";
  // One cause per port and command (a 'q' line, $01E, $01Q, $AAEX): a few, whatever a client
  // sends, and a client that repeats one does not flood the journal.
  const std::string_view kind = command.substr(0, command.starts_with('q') ? 1 : 4);
  diag::LimitedWarning("exit refused " + std::to_string(tcpPort) + " " + std::string(kind),
                       "port {}: refused \"{}\" from {}: exit commands are refused", tcpPort,
                       Printable(command), client);
  return true;
}

}  // namespace vask
