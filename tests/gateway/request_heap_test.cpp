// A long run of mixed requests on both ports, on the program's own parts and nothing that
// records: the built-in simulator, real sockets and the services of both ports, with SlotIO.io
// and the settings file in a folder of their own. Once every kind of request has been served,
// the heap holds no more, however many follow. The figures go to standard output.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "bus/sim/sim_bus.h"
#include "bus/sim/sim_default.h"
#include "gateway/gateway_services.h"
#include "gateway/worker_loop.h"
#include "ports/com_ports.h"
#include "state/service_ports.h"
#include "tests/support/counting_new.h"
#include "tests/support/test_gateway.h"

namespace vask::test {
namespace {

// Port 10000: names, firmware, the slot commands, a forwarded command, AutoConfig, downloads.
constexpr std::array kBackplaneRequests = {"$01M\r",   "$01F\r",   "$01T1\r", "$01T2\r",
                                           "$01Z3\r",  "$01S3N\r", "#010\r",  "~01AUTG\r",
                                           "~01HM3\r", "~01HZ3\r"};
// Port 10003: answered, answered as unknown, at a speed the device does not answer, no command.
constexpr std::array kPassThroughRequests = {":0A000001F4$01M\r", ":0A000001F4$01F\r",
                                             ":0A000001F4$01Q\r", ":06000001F4$01M\r", ":0A00\r"};
// Rounds after which both lists start again.
constexpr std::size_t kCycle = 10;
static_assert(kCycle % kBackplaneRequests.size() == 0 && kCycle % kPassThroughRequests.size() == 0);

struct PlainGateway {
  PlainGateway() {
    MakeZeroFile(store.Path(), kSlotIoFileSize);
    backplane = Admit(kBackplaneService);
    passThrough = Admit(kSerialService);
  }

  ClientEnd Admit(const ServicePort& service) {
    ClientEnd client = ConnectClient(state.*service.client, service.tcpPort);
    state.clientSeen = 1;
    OpenComPort(gateway, service.stateIndex);
    client.ReadAvailable();  // the admission's own lines
    return client;
  }

  // One request on each port; what came back on each, one string after the other.
  std::string Round(std::size_t round) {
    backplane.Write(kBackplaneRequests[round % kBackplaneRequests.size()]);
    passThrough.Write(kPassThroughRequests[round % kPassThroughRequests.size()]);
    ServiceClients(gateway, services);
    state.messageBoard.TakeLogLines();  // as the program's log does
    return backplane.ReadAvailable() + "|" + passThrough.ReadAvailable();
  }

  TempDir dir;
  FakeClock clock;
  sim::SimBus bus{sim::DefaultSimConfig()};
  SystemSocketLayer sockets;
  RecordingApplication app;
  GatewayState state;
  SlotTable table;
  SlotSelection selection{bus};
  SlotIoStore store{dir / "SlotIO.io"};
  SettingsStore settings{dir / "settings.reg"};
  SlotContext slots{bus, selection, table, store, settings, state.backplanePort};
  Gateway gateway{state, slots, bus, clock, sockets, app};
  GatewayServices services{gateway};
  ClientEnd backplane;
  ClientEnd passThrough;
};

// The most the heap held at the end of any cycle of a stretch of rounds.
struct HeapPeak {
  std::uint64_t blocks = 0;
  std::uint64_t bytes = 0;
  void Take(HeapUse now) {
    blocks = std::max(blocks, now.blocks);
    bytes = std::max(bytes, now.bytes);
  }
};

TEST(RequestHeap, LongRunOfMixedRequestsOnBothPortsHoldsNoMoreHeap) {
  if (!LocalSocketPairs()) {
    GTEST_SKIP() << "the client ends are loopback TCP here, and each read waits a moment for "
                    "bytes still on their way: the run's 400000 reads would take hours";
  }
  constexpr std::size_t kWarmUpCycles = 10;
  constexpr std::size_t kCyclesPerHalf = 10000;
  PlainGateway g;
  std::vector<std::string> settled;  // the replies of the last cycle of the warm-up
  for (std::size_t round = 0; round < kWarmUpCycles * kCycle; ++round) {
    const std::string replies = g.Round(round);
    if (round >= (kWarmUpCycles - 1) * kCycle) settled.push_back(replies);
  }

  const std::uint64_t allocationsBefore = AllocationCount();
  std::array<HeapPeak, 2> halves;
  for (HeapPeak& half : halves) {
    for (std::size_t cycle = 0; cycle < kCyclesPerHalf; ++cycle) {
      for (std::size_t round = 0; round < kCycle; ++round) {
        ASSERT_EQ(g.Round(round), settled[round]) << "answered otherwise than in the warm-up";
      }
      half.Take(HeapInUse());
    }
  }
  const std::size_t requests = 2 * 2 * kCyclesPerHalf * kCycle;
  std::printf(
      "[ figures  ] %zu requests; heap at most %llu blocks, %llu bytes in the first "
      "half, %llu blocks, %llu bytes in the second; %.2f allocations per request\n",
      requests, static_cast<unsigned long long>(halves[0].blocks),
      static_cast<unsigned long long>(halves[0].bytes),
      static_cast<unsigned long long>(halves[1].blocks),
      static_cast<unsigned long long>(halves[1].bytes),
      static_cast<double>(AllocationCount() - allocationsBefore) / static_cast<double>(requests));
  EXPECT_LE(halves[1].blocks, halves[0].blocks);
  EXPECT_LE(halves[1].bytes, halves[0].bytes);
}

}  // namespace
}  // namespace vask::test
