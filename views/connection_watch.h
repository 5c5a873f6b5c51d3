#pragma once
// What the status page knows of the gateway's listeners and clients: the state and address of
// each listener, who is admitted since when, and the admissions, refusals and closes by port
// and reason. Told by the gateway (see context/connection_events.h); read by the page's thread.
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "context/connection_events.h"
#include "platform/clock.h"
#include "state/service_ports.h"

namespace vask::views {

inline constexpr std::size_t kListenerCount = kListenerPorts.size();

struct ListenerView {
  enum class State { kStarting, kListening, kFailed, kClosed };
  State state = State::kStarting;
  std::string address;  // where it listens (or would have): "127.0.0.1:10000"
};

struct ClientView {
  std::string address;
  UtcTime since;
};

struct PortConnections {
  ListenerView listener;
  std::optional<ClientView> client;  // the one admitted now
  bool everAdmitted = false;
  std::array<std::uint64_t, 2> admissions{};  // COM port opened or not ("!011", "!01F")
  std::array<std::uint64_t, kRefusalReasonCount> refusals{};
  std::array<std::uint64_t, kCloseReasonCount> closes{};
};

std::string_view ListenerStateName(ListenerView::State state);

class ConnectionWatch final : public ConnectionEvents {
 public:
  explicit ConnectionWatch(Clock& clock) : clock_(clock) {}

  void Listening(const ServicePort& port, std::uint32_t ipv4, int boundPort) override;
  void ListenFailed(const ServicePort& port, std::uint32_t ipv4, int boundPort) override;
  void ListenerClosed(const ServicePort& port) override;
  void Admitted(const ServicePort& port, std::string_view address, bool comOpened) override;
  void Refused(const ServicePort& port, RefusalReason reason) override;
  void Closed(const ServicePort& port, CloseReason reason) override;

  // By listener, in the order of kListenerPorts.
  std::array<PortConnections, kListenerCount> Snapshot() const;

 private:
  PortConnections& Of(const ServicePort& port);  // under mutex_
  void SetListener(const ServicePort& port, ListenerView::State state, std::uint32_t ipv4,
                   int boundPort);

  Clock& clock_;
  mutable std::mutex mutex_;
  std::array<PortConnections, kListenerCount> ports_;
};

}  // namespace vask::views
