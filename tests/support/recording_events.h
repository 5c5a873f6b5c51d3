/*
 * Turns each connection event into one line of text that a test can compare as a plain string. The
 * overrides differ only in the event's word and its detail, and they all go through Note, which
 * appends under the mutex. Take hands over the lines in the order they were noted and starts
 * afresh, so events may arrive on one thread while a test collects on another.
 */
#pragma once
// A watcher of the gateway's connections that writes down what it was told, one line each:
// "admitted 10000 192.168.0.7 opened", "refused 10002 not_served", "closed 10003 idle",
// "listening 10000 127.0.0.1:20000", "listen_failed 10003 ...", "listener_closed 10000".
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "context/connection_events.h"
#include "platform/socket_layer.h"

namespace vask::test {

class RecordingEvents final : public ConnectionEvents {
 public:
  void Listening(const ServicePort& port, std::uint32_t ipv4, int boundPort) override {
    // The line carries two ports: Note writes the service's tcpPort, and the detail ends with the
    // port actually bound, as in 10000 and 20000.
    Note("listening", port, Ipv4Text(ipv4) + ":" + std::to_string(boundPort));
  }
  void ListenFailed(const ServicePort& port, std::uint32_t ipv4, int boundPort) override {
    Note("listen_failed", port, Ipv4Text(ipv4) + ":" + std::to_string(boundPort));
  }
  void ListenerClosed(const ServicePort& port) override { Note("listener_closed", port, ""); }
  void Admitted(const ServicePort& port, std::string_view address, bool comOpened) override {
    Note("admitted", port, std::string(address) + (comOpened ? " opened" : " occupied"));
  }
  void Refused(const ServicePort& port, RefusalReason reason) override {
    Note("refused", port, std::string(RefusalReasonName(reason)));
  }
  void Closed(const ServicePort& port, CloseReason reason) override {
    Note("closed", port, std::string(CloseReasonName(reason)));
  }

  // What was told since the last call.
  std::vector<std::string> Take() {
    std::lock_guard lock(mutex_);
    // Returns the lines and leaves an empty list in one locked step, so no event is lost or
    // reported twice between two calls.
    return std::exchange(told_, {});
  }

 private:
  void Note(const char* what, const ServicePort& port, const std::string& detail) {
    std::lock_guard lock(mutex_);
    // An empty detail adds no space, so the line ends right after the port, as in "listener_closed
    // 10000".
    told_.push_back(std::string(what) + " " + std::to_string(port.tcpPort) +
                    (detail.empty() ? "" : " " + detail));
  }

  std::mutex mutex_;
  std::vector<std::string> told_;
};

}  // namespace vask::test
