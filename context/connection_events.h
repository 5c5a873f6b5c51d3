#pragma once
// What the gateway tells a watcher of its listeners and clients (the status page counts and
// lists them). Told on the worker thread, or on the thread that stops the gateway once the
// worker has stopped. The program sets a watcher only with the status page; a gateway nobody
// watches tells the watcher that does nothing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "state/service_ports.h"

namespace vask {

// Why a client's connection ended. Only kIdle has a closing text of its own.
enum class CloseReason {
  kPeerClosed,     // the client ended the connection
  kReceiveFailed,  // the connection failed
  kIdle,           // the client was silent too long
  kExit,           // a 'q' line or an exit command ends the gateway
  kQuit,           // the quit command ends the service
  kShutdown,       // the gateway stops: a signal, the window's Exit
};
inline constexpr std::size_t kCloseReasonCount = 6;

// Why a connection was accepted and closed at once.
enum class RefusalReason {
  kPortTaken,  // another client is admitted on the port
  kNotServed,  // the port serves nobody (10002), or its COM port is open without a client
};
inline constexpr std::size_t kRefusalReasonCount = 2;

class ConnectionEvents {
 public:
  virtual ~ConnectionEvents() = default;
  // ipv4 (host order) and boundPort: where the listener is or would have been.
  virtual void Listening(const ServicePort&, std::uint32_t /*ipv4*/, int /*boundPort*/) {}
  virtual void ListenFailed(const ServicePort&, std::uint32_t /*ipv4*/, int /*boundPort*/) {}
  virtual void ListenerClosed(const ServicePort&) {}
  // comOpened: the notice was "!011".
  virtual void Admitted(const ServicePort&, std::string_view /*address*/, bool /*comOpened*/) {}
  virtual void Refused(const ServicePort&, RefusalReason) {}
  virtual void Closed(const ServicePort&, CloseReason) {}
};

// The names the status page's metrics carry.
constexpr std::string_view CloseReasonName(CloseReason reason) {
  switch (reason) {
    case CloseReason::kPeerClosed:
      return "peer_closed";
    case CloseReason::kReceiveFailed:
      return "receive_failed";
    case CloseReason::kIdle:
      return "idle";
    case CloseReason::kExit:
      return "exit";
    case CloseReason::kQuit:
      return "quit";
    case CloseReason::kShutdown:
      return "shutdown";
  }
  return "";
}

constexpr std::string_view RefusalReasonName(RefusalReason reason) {
  return reason == RefusalReason::kPortTaken ? "port_taken" : "not_served";
}

inline ConnectionEvents& NoConnectionEvents() {
  static ConnectionEvents nobody;
  return nobody;
}

}  // namespace vask
