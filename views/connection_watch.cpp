/*
 * Keeps one record per listening port and updates it as connection events arrive. Each event finds
 * its port's record and changes it under one mutex. A reader gets a copy of all the records, so it
 * holds no lock while it uses them.
 */
#include "views/connection_watch.h"

#include "platform/socket_layer.h"

namespace vask::views {

// The views point at string literals, so they stay valid for the whole run.
std::string_view ListenerStateName(ListenerView::State state) {
  switch (state) {
    case ListenerView::State::kStarting:
      return "starting";
    case ListenerView::State::kListening:
      return "listening";
    case ListenerView::State::kFailed:
      return "failed";
    case ListenerView::State::kClosed:
      return "closed";
  }
  return "";
}

// Matches by address, not by value: callers must pass the table's own objects, not copies.
PortConnections& ConnectionWatch::Of(const ServicePort& port) {
  for (std::size_t i = 0; i < kListenerCount; ++i) {
    if (kListenerPorts[i] == &port) return ports_[i];
  }
  return ports_[0];  // every ServicePort the gateway names is in the table
}

void ConnectionWatch::SetListener(const ServicePort& port, ListenerView::State state,
                                  std::uint32_t ipv4, int boundPort) {
  // Built before locking, to keep the locked part short.
  const std::string address = Ipv4Text(ipv4) + ":" + std::to_string(boundPort);
  std::lock_guard lock(mutex_);
  Of(port).listener = {state, address};
}

void ConnectionWatch::Listening(const ServicePort& port, std::uint32_t ipv4, int boundPort) {
  SetListener(port, ListenerView::State::kListening, ipv4, boundPort);
}

void ConnectionWatch::ListenFailed(const ServicePort& port, std::uint32_t ipv4, int boundPort) {
  SetListener(port, ListenerView::State::kFailed, ipv4, boundPort);
}

void ConnectionWatch::ListenerClosed(const ServicePort& port) {
  std::lock_guard lock(mutex_);
  // The address stays, so a closed listener still shows where it was.
  Of(port).listener.state = ListenerView::State::kClosed;
}

void ConnectionWatch::Admitted(const ServicePort& port, std::string_view address, bool comOpened) {
  const UtcTime now = clock_.UtcNow();
  std::lock_guard lock(mutex_);
  PortConnections& p = Of(port);
  p.client = ClientView{std::string(address), now};
  p.everAdmitted = true;
  // Slot 0 counts admissions with the COM port opened, slot 1 those without.
  ++p.admissions[comOpened ? 0 : 1];
}

void ConnectionWatch::Refused(const ServicePort& port, RefusalReason reason) {
  std::lock_guard lock(mutex_);
  // The reason's numeric value is the index, so it must stay below kRefusalReasonCount.
  ++Of(port).refusals[static_cast<std::size_t>(reason)];
}

void ConnectionWatch::Closed(const ServicePort& port, CloseReason reason) {
  std::lock_guard lock(mutex_);
  PortConnections& p = Of(port);
  // everAdmitted stays set, which tells a port whose client left from one never used.
  p.client.reset();
  ++p.closes[static_cast<std::size_t>(reason)];
}

std::array<PortConnections, kListenerCount> ConnectionWatch::Snapshot() const {
  std::lock_guard lock(mutex_);
  // The copy is complete before the lock is released.
  return ports_;
}

}  // namespace vask::views
