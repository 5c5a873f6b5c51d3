#pragma once
// The status dialog on the fake window system, over a whole gateway of doubles with real
// loop-back listeners. Every close, socket-layer release, pause and worker pass is recorded in
// one ordered list, so the order of the dialog's steps shows.
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gateway/gateway_service.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/loopback_client.h"
#include "tests/support/test_gateway.h"
#include "ui/gateway_dlg.h"

namespace vask::test {

class EventList {
 public:
  void Add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::vector<std::string> Get() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

class OrderedSockets final : public RecordingSocketLayer {
 public:
  explicit OrderedSockets(EventList& events) : events_(events) {}
  void Cleanup() override { events_.Add("release sockets"); }
  void Close(SocketHandle s) override {
    events_.Add("close socket");
    RecordingSocketLayer::Close(s);
  }
  void WaitReady(std::span<const SocketHandle> readable, std::span<const SocketHandle> writable,
                 int timeoutMs) override {
    events_.Add("worker pass");
    RecordingSocketLayer::WaitReady(readable, writable, timeoutMs);
  }

 private:
  EventList& events_;
};

class OrderedClock final : public Clock {
 public:
  OrderedClock(FakeClock& inner, EventList& events) : inner_(inner), events_(events) {}
  std::uint32_t TickMs() override { return inner_.TickMs(); }
  WallTime LocalTime() override { return inner_.LocalTime(); }
  MonotonicTime Now() override { return inner_.Now(); }
  UtcTime UtcNow() override { return inner_.UtcNow(); }
  void PauseMs(std::uint32_t ms) override {
    events_.Add("pause " + std::to_string(ms));
    inner_.PauseMs(ms);
  }

 private:
  FakeClock& inner_;
  EventList& events_;
};

class NoServices final : public RequestServices {
 public:
  void ServeBackplane(PortRecord&, std::string_view) override {}
  void ServePassThrough(PortRecord&, std::string_view) override {}
};

// The listeners on loop-back ports of this test's own, without the address wait.
inline NetworkConfig LoopbackNetwork() {
  NetworkConfig network;
  network.bindAddress = kLoopbackAddress;
  network.portOffset = FreePortOffset();
  network.waitForAddress = false;
  return network;
}

// One dialog with everything it works on.
struct DialogRig {
  DialogRig() = default;
  ~DialogRig() { dialog.reset(); }  // joins the worker before the doubles go
  DialogRig(const DialogRig&) = delete;
  DialogRig& operator=(const DialogRig&) = delete;

  // The dialog constructed, initialised and shown with its first paint, as a modal run begins.
  ui::WindowId Open() {
    dialog.emplace(ws, service, [this](const std::vector<std::string>& lines) {
      mirrored.insert(mirrored.end(), lines.begin(), lines.end());
    });
    window = ws.OpenDialog(ui::StatusDialog(), *dialog);
    return window;
  }
  bool Tick() { return ws.FireTimer(window, ui::kRefreshTimer); }
  std::string Text(int control) { return ws.Find(window)->texts[control]; }
  std::vector<std::string> Log() { return ws.LogLines(window); }

  EventList events;
  TestGateway tg;
  OrderedSockets sockets{events};
  OrderedClock clock{tg.clock, events};
  Gateway gateway{tg.state, tg.slots, tg.bus, clock, sockets, tg.app};
  NoServices services;
  NetworkConfig network = LoopbackNetwork();
  GatewayService service{gateway, services, network};
  FakeWindowSystem ws;
  std::vector<std::string> mirrored;
  std::optional<ui::CGatewayDlg> dialog;
  ui::WindowId window = ui::kNoWindow;
};

class DialogTest : public testing::Test, protected DialogRig {};

}  // namespace vask::test
