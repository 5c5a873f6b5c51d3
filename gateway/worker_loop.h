#pragma once
// The worker thread's loop: admit clients, take at most one request line from each, hand it
// to the service of its port, test one port's idle time, pause.
#include <array>
#include <cstdint>
#include <span>
#include <stop_token>
#include <string_view>

#include "context/gateway_context.h"
#include "gateway/request_line.h"
#include "state/service_ports.h"

namespace vask {

inline constexpr std::string_view kAdmittedNotice = "!011";
inline constexpr std::string_view kRefusedNotice = "!01F";

// What serves a request line. The program answers port-10000 lines with the extended and
// controller commands and port-10003 lines with the pass-through; tests record them.
class RequestServices {
 public:
  virtual ~RequestServices() = default;
  // line: without its line end, at most kMaxLineLength characters; on port 10000 none of them
  // below 0x20.
  virtual void ServeBackplane(PortRecord& record, std::string_view line) = 0;
  virtual void ServePassThrough(PortRecord& record, std::string_view line) = 0;
};

// The ports one worker serves: the listeners it admits from and the clients it serves, each in
// this order, and where its idle sweep stands. The program runs a worker for each COM port, so
// that an exchange on one never holds up the other; the default serves every port on one
// thread, its sweep standing at GatewayState::sweepIndex.
struct WorkerPorts {
  std::span<const ServicePort* const> listeners = kListenerPorts;
  std::span<const ServicePort* const> clients = kServicePorts;
  PortStateIndex* sweepIndex = nullptr;

  bool Serves(const ServicePort& service) const {
    for (const ServicePort* client : clients) {
      if (client == &service) return true;
    }
    return false;
  }
  PortStateIndex& SweepIndex(GatewayState& state) const {
    return sweepIndex != nullptr ? *sweepIndex : state.sweepIndex;
  }
};

// Port 10000 and COM1 with the AutoConfig poll, and port 10002, whose listener has to be
// served by somebody; port 10003 and COM3.
inline constexpr std::array<const ServicePort*, 2> kCom1WorkerListeners{&kBackplaneService,
                                                                        &kIdleService};
inline constexpr std::array<const ServicePort*, 1> kCom1WorkerClients{&kBackplaneService};
inline constexpr std::array<const ServicePort*, 1> kCom3WorkerPorts{&kSerialService};

// Runs passes until quitRequested is set (then closes every listener and client socket and
// releases the socket layer), the application is ending, or stop is requested (whoever asks
// wakes the pause with SocketLayer::Wake, as PortWorkers does). Returns 0.
int WorkerLoop(Gateway& gateway, RequestServices& services, std::stop_token stop = {},
               const WorkerPorts& ports = {});

// One pass without its pause: admission, the clients' requests, one idle sweep step; it stops
// early when the application is ending or stop is requested. False when the admission ended
// early on a failed poll or accept.
bool RunWorkerPass(Gateway& gateway, RequestServices& services, std::stop_token stop = {},
                   const WorkerPorts& ports = {});
// Waits workerSleepMs (unless AutoConfig is polled: up to the next idle limit of an admitted
// client, at most 100 ms while a COM port is open; with no limit due, without a limit when
// watchListeners, else 1000 ms), less when an admitted client's socket is readable (or, while
// the rest of its reply waits, writable), with watchListeners a listener has a connection
// waiting, or the socket layer is woken; not at all while a client holds a complete line.
void PauseBetweenPasses(Gateway& gateway, bool watchListeners, const WorkerPorts& ports = {});

// False when the pass ended early because a poll or an accept failed.
bool AcceptClients(Gateway& gateway, const WorkerPorts& ports = {});
void ServiceClients(Gateway& gateway, RequestServices& services, const WorkerPorts& ports = {},
                    const std::stop_token& stop = {});
// One client's turn in a pass: the rest of its last reply first; once none is left, a line it
// holds or else one receive and the line it completes. While the client streams (the socket
// layer has its next bytes at once), each further line as it comes, until the layer has none
// soon or a stop is asked. The peer's close or a failed receive closes the record. A quiet
// turn polls AutoConfig when the worker serves port 10000.
void ReceiveRequest(Gateway& gateway, RequestServices& services, PortRecord& record,
                    const WorkerPorts& ports = {}, const std::stop_token& stop = {});
// Handles the client's next complete line, when it holds one: the quit line, a refused line or
// one request for the services. False when it holds none.
bool HandleNextLine(Gateway& gateway, RequestServices& services, PortRecord& record);
// Zero-time poll as a 16-bit result: positive readable, 0 not now, negative failed.
std::int16_t PollReadable(SocketLayer& sockets, SocketHandle socket);

// Tests the idle time of the port at the sweep index, when the worker serves it, and moves on
// to the next index.
void SweepIdleStep(Gateway& gateway, const WorkerPorts& ports = {});
// While AutoConfig is on, refreshes autoConfigSlot and moves on to the next slot.
void PollAutoConfig(Gateway& gateway);

}  // namespace vask
