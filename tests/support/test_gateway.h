#pragma once
// A whole gateway on doubles: fake clock, simulated controller and a record of what it was
// asked, recording sockets, a recording application, and SlotIO.io and settings files in a
// fresh temporary folder.
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "context/gateway_context.h"
#include "slots/slot_context.h"
#include "state/service_ports.h"
#include "tests/support/fake_clock.h"
#include "tests/support/pluggable_sim.h"
#include "tests/support/recording_application.h"
#include "tests/support/recording_bus.h"
#include "tests/support/recording_events.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_platform.h"

namespace vask::test {

// Real sockets, but every send is recorded and a socket can be made never writable.
class RecordingSocketLayer : public SystemSocketLayer {
 public:
  long Send(SocketHandle s, std::span<const char> bytes) override;
  // Takes nothing from a socket made unwritable; what goes out is recorded like a Send.
  long SendNow(SocketHandle s, std::span<const char> bytes) override;
  void Close(SocketHandle s) override;

  void SetWritable(SocketHandle s, bool writable);
  // Runs with each socket about to be closed, before the system closes it.
  std::function<void(SocketHandle)> beforeClose;
  std::vector<std::string> Sends() const;  // the bytes of each send call, in order
  std::vector<SocketHandle> Closed() const;

 private:
  mutable std::mutex mutex_;
  std::set<SocketHandle> unwritable_;
  std::vector<std::string> sends_;
  std::vector<SocketHandle> closed_;
};

// One end of a connected socket pair: the test's side of a client connection.
struct ClientEnd {
  TestSocket fd;
  // Everything that has arrived so far, without waiting.
  std::string ReadAvailable() const;
  void Write(std::string_view bytes) const;
  bool PeerClosed() const;  // the gateway closed its end
};

// Admits a connected pair into record as a client of tcpPort; the test keeps the other end.
ClientEnd ConnectClient(PortRecord& record, int tcpPort);

// One request and what its client receives for it, with the CR; empty: nothing arrives.
struct ReplyCase {
  const char* request;
  const char* reply;
};

// A simulated module that answers the scan with this name and firmware.
sim::SimModule ModuleOf(std::string name, std::string firmware = "A2.04");

// The bytes of a file.
std::string FileBytes(const std::filesystem::path& path);
// A zero-filled file of the given size.
void MakeZeroFile(const std::filesystem::path& path, std::size_t size);

struct TestGateway;
// The operator's log lines written since the last call.
std::vector<std::string> NewLogLines(TestGateway& tg);

struct TestGateway {
  TestGateway();
  explicit TestGateway(sim::SimConfig config);

  // Makes a fresh zero-filled SlotIO.io that holds every record.
  void MakeSlotIoFile(std::size_t size = 33600);
  // Admits a connected pair into record as a client of tcpPort; the test keeps the other end.
  ClientEnd Connect(PortRecord& record, int tcpPort);
  // COM1 open as admission leaves it, without the scan: slot exchanges reach the modules.
  void OpenBackplane();

  TempDir dir;
  FakeClock clock;
  PluggableSim sim;       // the controller, which a test changes while it runs
  RecordingBus bus{sim};  // what the gateway asked of it
  RecordingSocketLayer sockets;
  RecordingApplication app;
  RecordingEvents events;  // what the gateway told its watcher
  GatewayState state;
  SlotTable table;
  SlotSelection selection;
  SlotIoStore store;
  SettingsStore settings;
  SlotContext slots;
  Gateway gateway;
};

}  // namespace vask::test
