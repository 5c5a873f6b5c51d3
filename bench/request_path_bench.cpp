// The request path in-process, from the receive to the reply: a "#01" command forwarded to the
// module in slot 1 on port 10000, and a pass-through request on port 10003, both over the
// simulated controller. "memory" clients leave the system calls out, "socketpair" clients
// keep them. allocs/request counts the heap allocations of one request.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string_view>

#include "bench_sockets.h"
#include "bus/sim/sim_bus.h"
#include "bus/sim/sim_default.h"
#include "gateway/gateway_services.h"
#include "gateway/network_startup.h"
#include "gateway/worker_loop.h"
#include "ports/com_ports.h"
#include "tests/support/counting_new.h"

namespace vask::bench {
namespace {

using test::AllocationCount;

constexpr std::string_view kForwarded = "#010\r";
constexpr std::string_view kForwardedReply = "?00\r";  // slot 1 answers unknown commands so
constexpr std::string_view kPassThrough = ":0A000001F4$01M\r";
constexpr std::string_view kPassThroughReply = "!01QX217\r";

class QuietApplication final : public Application {
 public:
  void Exit(int) override { std::abort(); }  // no request of the benchmarks ends it
  bool ExitRequested() const override { return false; }
};

// A whole gateway on the simulated controller, with its files in a folder that does not exist:
// the request paths measured here touch neither.
struct BenchGateway {
  explicit BenchGateway(SocketLayer& socketLayer) : sockets(socketLayer) {}

  SystemClock clock;
  sim::SimBus bus{sim::DefaultSimConfig()};
  SocketLayer& sockets;
  QuietApplication app;
  GatewayState state;
  SlotTable table;
  SlotIoStore store{"/nonexistent/vask-bench/SlotIO.io"};
  SettingsStore settings{"/nonexistent/vask-bench/settings.reg"};
  SlotSelection selection{bus};
  SlotContext slots{bus, selection, table, store, settings, state.backplanePort};
  Gateway gateway{state, slots, bus, clock, sockets, app};
  GatewayServices services{gateway};

  // Admits a client on the port's record and opens its COM port (COM1 scans the slots).
  PortRecord& Admit(int tcpPort, SocketHandle socket) {
    const ServicePort& service = *ServiceOfTcpPort(tcpPort);
    PortRecord& record = state.*service.client;
    record.tcpPort = tcpPort;
    record.socketHandle = socket;
    record.active = 1;
    state.clientSeen = 1;
    OpenComPort(gateway, service.stateIndex);
    if (tcpPort == kBackplaneTcpPort) HandleExtendedCommand("$01Z1\r", record);
    return record;
  }

  void HandleExtendedCommand(std::string_view request, PortRecord& record) {
    services.ServeBackplane(record, request.substr(0, request.size() - 1));
  }
};

void CountAllocations(benchmark::State& state, std::uint64_t before) {
  const auto allocations = static_cast<double>(AllocationCount() - before);
  state.counters["allocs/request"] =
      benchmark::Counter(allocations, benchmark::Counter::kAvgIterations);
}

void InMemory(benchmark::State& state, int tcpPort, std::string_view request,
              std::string_view reply) {
  MemorySocketLayer sockets;
  BenchGateway bench(sockets);
  PortRecord& record = bench.Admit(tcpPort, MemorySocketLayer::kClient);
  const std::uint64_t before = AllocationCount();
  for (auto _ : state) {
    sockets.Queue(request);
    ReceiveRequest(bench.gateway, bench.services, record);
  }
  CountAllocations(state, before);
  if (sockets.LastReply() != reply) state.SkipWithError("unexpected reply");
}

void OverSocketPair(benchmark::State& state, int tcpPort, std::string_view request,
                    std::string_view reply) {
  SystemSocketLayer sockets;
  SocketPair pair;
  BenchGateway bench(sockets);
  PortRecord& record = bench.Admit(tcpPort, pair.gatewayEnd.Get());
  // The slot selection's answer is not part of the measured path.
  std::array<char, 1024> received{};
  ssize_t count = ::recv(pair.clientEnd.Get(), received.data(), received.size(), MSG_DONTWAIT);
  const std::uint64_t before = AllocationCount();
  for (auto _ : state) {
    ::send(pair.clientEnd.Get(), request.data(), request.size(), 0);
    ReceiveRequest(bench.gateway, bench.services, record);
    count = ::recv(pair.clientEnd.Get(), received.data(), received.size(), MSG_DONTWAIT);
  }
  CountAllocations(state, before);
  if (count < 0 || std::string_view(received.data(), static_cast<std::size_t>(count)) != reply) {
    state.SkipWithError("unexpected reply");
  }
}

void BM_Port10000Forward_Memory(benchmark::State& state) {
  InMemory(state, kBackplaneTcpPort, kForwarded, kForwardedReply);
}
void BM_Port10000Forward_SocketPair(benchmark::State& state) {
  OverSocketPair(state, kBackplaneTcpPort, kForwarded, kForwardedReply);
}
void BM_PassThrough_Memory(benchmark::State& state) {
  InMemory(state, kSerialTcpPort, kPassThrough, kPassThroughReply);
}
void BM_PassThrough_SocketPair(benchmark::State& state) {
  OverSocketPair(state, kSerialTcpPort, kPassThrough, kPassThroughReply);
}

BENCHMARK(BM_Port10000Forward_Memory);
BENCHMARK(BM_Port10000Forward_SocketPair);
BENCHMARK(BM_PassThrough_Memory);
BENCHMARK(BM_PassThrough_SocketPair);

}  // namespace
}  // namespace vask::bench

BENCHMARK_MAIN();
