/*
 * Measures a gateway and the targets it is compared with over real connections, and prints the
 * figures. The Run functions connect through Open, which takes the admission notice and any setup
 * exchange off the line before a request is timed. RunRounds interleaves its targets and adds CPU
 * cost to the latencies; the others measure a single session, idling, admission, and backplane
 * requests beside serial traffic. They return 0 on success and 1 when a connection or an exchange
 * they depend on fails.
 */
#include "load_figures.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <thread>

#include "latency_stats.h"
#include "line_client.h"
#include "proc_stats.h"

namespace vask::bench {
namespace {

using Clock = std::chrono::steady_clock;

double MicrosecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

Target GatewayAt(std::uint16_t port) {
  Target target;
  target.name = "gateway";
  target.port = port;
  // Makes Open expect the admission line, CpuPidOf fall back to the gateway's process, and
  // RunRound wait for the close.
  target.notice = true;
  return target;
}

std::optional<LineClient> Open(const Target& target) {
  LineClient client =
      target.ttyPath.empty() ? LineClient::Tcp(target.port) : LineClient::Tty(target.ttyPath);
  if (!client.Valid()) return std::nullopt;
  std::string notice;
  // The notice has to be read here even when it is of no interest: left on the line, it would be
  // taken for the reply to the first request, and each later reply would be one behind.
  if (target.notice && (!client.ReadLine(notice) || notice != "!011")) {
    std::fprintf(stderr, "%s: admission notice '%s'\n", target.name.c_str(), notice.c_str());
    return std::nullopt;
  }
  std::string ignored;
  // The setup reply is read for the same reason, but its content is not checked.
  if (!target.setup.empty() && !client.Exchange(target.setup, ignored)) return std::nullopt;
  return client;
}

// What a target's rounds cost: wall time of the measured requests, CPU and requests.
struct RoundCost {
  double wallUs = 0;
  std::uint64_t cpuNs = 0;
  std::uint64_t cpuTicks = 0;
  std::uint64_t requests = 0;
  std::uint64_t ownCpuNs = 0;      // of this program: the client side of the exchanges
  std::vector<double> roundCpuUs;  // CPU per request of each round
};

// An entry in cpuOf wins over the gateway's pid. 0 means that no process is measured, and RunRound
// and PrintCost then leave out the CPU figures.
pid_t CpuPidOf(const Target& target, const RoundsPlan& plan) {
  const auto it = plan.cpuOf.find(target.name);
  if (it != plan.cpuOf.end()) return it->second;
  return target.notice ? plan.gatewayPid : 0;
}

bool Exchange(LineClient& client, const Target& target, std::string& reply) {
  if (!client.Exchange(target.request, reply)) return false;
  // An empty expect accepts whatever reply arrives.
  return target.expect.empty() || reply == target.expect;
}

bool WarmUp(LineClient& client, const Target& target, int count) {
  std::string reply;
  for (int i = 0; i < count; ++i) {
    if (!Exchange(client, target, reply)) {
      std::fprintf(stderr, "%s: warm-up reply '%s'\n", target.name.c_str(), reply.c_str());
      return false;
    }
  }
  return true;
}

// One round of one target. False when a request failed or got a wrong reply.
bool RunRound(const Target& target, const RoundsPlan& plan, Latencies& latencies, RoundCost& cost) {
  // Each round has a connection of its own, closed at the latest when this function returns.
  std::optional<LineClient> client = Open(target);
  if (!client) {
    std::fprintf(stderr, "%s: cannot connect or open\n", target.name.c_str());
    return false;
  }
  std::string reply;
  // Before the first CPU reading, so that connecting, setup and warm-up stay out of the round's
  // cost.
  if (!WarmUp(*client, target, plan.warmup)) return false;
  const pid_t pid = CpuPidOf(target, plan);
  const std::uint64_t ns = pid != 0 ? CpuNs(pid) : 0;
  // CPU counters run for the life of a process; the round's share is the difference from these
  // starting values.
  const std::uint64_t ownNs = CpuNs(::getpid());
  const std::uint64_t ticks = pid != 0 ? CpuTicks(pid) : 0;
  const Clock::time_point roundStart = Clock::now();
  latencies.StartRound();
  for (int i = 0; i < plan.count; ++i) {
    const Clock::time_point start = Clock::now();
    if (!Exchange(*client, target, reply)) {
      std::fprintf(stderr, "%s: reply '%s'\n", target.name.c_str(), reply.c_str());
      return false;
    }
    latencies.Add(MicrosecondsSince(start));
  }
  cost.wallUs += MicrosecondsSince(roundStart);
  cost.ownCpuNs += CpuNs(::getpid()) - ownNs;
  cost.requests += static_cast<std::uint64_t>(plan.count);
  // Read before the gateway's client closes: the floors' closes come after their reading too.
  if (pid != 0) {
    // Taken into a local because it goes both to the total and to this round's own figure:
    // 40,000,000 ns over 1000 requests is 40 us a request.
    const std::uint64_t roundNs = CpuNs(pid) - ns;
    cost.cpuNs += roundNs;
    cost.cpuTicks += CpuTicks(pid) - ticks;
    cost.roundCpuUs.push_back(static_cast<double>(roundNs) / 1e3 / plan.count);
  }
  if (target.notice) client->CloseAndWait();
  return true;
}

void PrintCost(const std::string& name, const RoundCost& cost, bool cpu) {
  const auto requests = static_cast<double>(cost.requests);
  // 2000 requests in 500,000 us of wall time give 2000 / 0.5 = 4000 a second.
  PrintFigure(name + ".rps", requests / (cost.wallUs / 1e6));
  PrintFigure(name + ".client_cpu_us", static_cast<double>(cost.ownCpuNs) / 1e3 / requests);
  if (!cpu) return;
  PrintFigure(name + ".cpu_us", static_cast<double>(cost.cpuNs) / 1e3 / requests);
  PrintFigure(name + ".cpu_ticks", static_cast<double>(cost.cpuTicks));
  PrintSeries(name + ".round_cpu_us", cost.roundCpuUs);
}

}  // namespace

int RunRounds(const RoundsPlan& plan) {
  // One entry a target, at the target's index in the plan, filled across all rounds.
  std::vector<Latencies> latencies(plan.targets.size());
  std::vector<RoundCost> costs(plan.targets.size());
  // Rounds are the outer loop, so the targets take turns and a drift of the machine reaches them
  // alike. The first failed round ends the run before any figure is printed.
  for (int round = 0; round < plan.rounds; ++round) {
    for (std::size_t t = 0; t < plan.targets.size(); ++t) {
      if (!RunRound(plan.targets[t], plan, latencies[t], costs[t])) {
        std::fprintf(stderr, "%s: round %d failed\n", plan.targets[t].name.c_str(), round);
        return 1;
      }
    }
  }
  for (std::size_t t = 0; t < plan.targets.size(); ++t) {
    const std::string name = plan.figure + "." + plan.targets[t].name;
    PrintLatencies(name, latencies[t]);
    PrintSeries(name + ".round_median_us", latencies[t].RoundMedians());
    PrintCost(name, costs[t], CpuPidOf(plan.targets[t], plan) != 0);
  }
  return 0;
}

int RunSession(std::uint16_t port, const std::string& request, const std::string& setup,
               int count) {
  Target target = GatewayAt(port);
  target.setup = setup;
  std::optional<LineClient> client = Open(target);
  if (!client) return 1;
  // Tells the starter that the connection stands. The requests begin after a line, or the end of
  // input, on stdin, which leaves time for a reading of its own in between.
  std::printf("admitted\n");
  std::fflush(stdout);
  std::string line;
  std::getline(std::cin, line);
  std::string reply;
  for (int i = 0; i < count; ++i) {
    if (!client->Exchange(request, reply)) return 1;
  }
  std::printf("done\n");
  std::fflush(stdout);
  return 0;
}

int RunIdle(const std::string& name, pid_t pid, const std::vector<std::uint16_t>& ports,
            int seconds) {
  // Holds the connections open during the sleep; a client that went out of scope would close its
  // connection, and the gateway would idle without it.
  std::vector<LineClient> clients;
  for (const std::uint16_t port : ports) {
    std::optional<LineClient> client = Open(GatewayAt(port));
    if (!client) return 1;
    clients.push_back(std::move(*client));
  }
  // Read after every client is admitted, so the admissions do not count as idle work.
  const std::uint64_t ticks = CpuTicks(pid);
  const std::uint64_t ns = CpuNs(pid);
  const std::uint64_t wakeups = VoluntarySwitches(pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double busyNs = static_cast<double>(CpuNs(pid) - ns);
  PrintFigure("idle." + name + ".ticks", static_cast<double>(CpuTicks(pid) - ticks));
  PrintFigure("idle." + name + ".wakeups", static_cast<double>(VoluntarySwitches(pid) - wakeups));
  // Share of one core: 50,000,000 ns busy in 10 s is 5e7 / 1e10 * 100 = 0.5; several busy threads
  // can pass 100.
  PrintFigure("idle." + name + ".core_pct", busyNs / (seconds * 1e9) * 100);
  return 0;
}

int RunAdmission(std::uint16_t port, int count) {
  Latencies latencies;
  latencies.StartRound();
  // Counts the samples and not the tries, so a refused try is made again after the pause.
  while (static_cast<int>(latencies.Count()) < count) {
    const Clock::time_point start = Clock::now();
    LineClient client = LineClient::Tcp(port);
    std::string notice;
    if (!client.Valid() || !client.ReadLine(notice)) return 1;
    // "!01F": the gateway had not yet closed the previous client's port; that try is not counted.
    if (notice == "!011") latencies.Add(MicrosecondsSince(start) / 1e3);
    client.Close();
    // Leaves the gateway time to notice the close and free the port; the pause lies outside the
    // timed span.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // The samples were divided by 1e3 when added, so these are milliseconds and do not go through
  // PrintLatencies, whose keys say us.
  PrintFigure("admission.median_ms", latencies.MedianOfRounds());
  PrintFigure("admission.max_ms", latencies.Percentile(1.0));
  return 0;
}

// Times a backplane request sent while a serial one is still waiting for its answer, to show how
// long the one holds up the other.
int RunBlocked(std::uint16_t backplanePort, const std::string& request, std::uint16_t serialPort,
               const std::string& silentRequest, int count) {
  std::optional<LineClient> backplane = Open(GatewayAt(backplanePort));
  std::optional<LineClient> serial = Open(GatewayAt(serialPort));
  if (!backplane || !serial) return 1;
  Latencies latencies;
  latencies.StartRound();
  std::string reply;
  for (int i = 0; i < count; ++i) {
    if (!serial->Send(silentRequest)) return 1;
    // Long enough for the worker to be inside the serial exchange before the second request.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const Clock::time_point start = Clock::now();
    if (!backplane->Exchange(request, reply)) return 1;
    latencies.Add(MicrosecondsSince(start) / 1e3);
    // The serial reply is taken off before the next turn, which must start with no serial request
    // outstanding. It has to come within ReadLine's 5 seconds.
    if (!serial->ReadLine(reply)) return 1;
  }
  PrintFigure("blocked.median_ms", latencies.MedianOfRounds());
  PrintFigure("blocked.max_ms", latencies.Percentile(1.0));
  return 0;
}

// Times backplane requests while a second thread keeps a serial port busy. The load thread uses
// the serial clients and this thread the backplane one, so no client is shared; the atomics carry
// the rest between them.
int RunLoaded(const LoadedPlan& plan) {
  std::optional<LineClient> backplane = Open(GatewayAt(plan.backplanePort));
  std::optional<LineClient> serial = Open(GatewayAt(plan.serialPort));
  std::optional<LineClient> other;
  // Port 0 means no second serial port; the phase beside it is then skipped.
  if (plan.otherSerialPort != 0) other = Open(GatewayAt(plan.otherSerialPort));
  if (!backplane || !serial || (plan.otherSerialPort != 0 && !other)) return 1;
  std::atomic<bool> done{false};
  std::atomic<bool> loadOther{false};
  std::atomic<bool> loadFailed{false};
  std::atomic<long> served{0};
  std::thread load([&] {
    std::string reply;
    while (!done) {
      // Read once a turn, so that the client used and the count below agree. A switch takes effect
      // when the exchange in progress is over.
      const bool onOther = loadOther;
      if (!(onOther ? *other : *serial).Exchange(plan.serialRequest, reply)) {
        loadFailed = true;
        return;
      }
      // Counts the load on the first serial port alone, the one printed as serial_n.
      if (!onOther) ++served;
    }
  });
  Latencies own;
  Latencies beside;
  std::string reply;
  // Adds one round to the given latencies. It reports failure instead of leaving RunLoaded,
  // because the load thread must be joined first.
  const auto measure = [&](Latencies& latencies) {
    latencies.StartRound();
    for (int i = 0; i < plan.count; ++i) {
      const Clock::time_point start = Clock::now();
      if (!backplane->Exchange(plan.request, reply)) return false;
      latencies.Add(MicrosecondsSince(start));
    }
    return true;
  };
  bool failed = false;
  for (int r = 0; r < plan.rounds && !failed; ++r) {
    loadOther = false;
    failed = !measure(own);
    // After a failure the loop condition ends the run; without a second port the next round
    // starts.
    if (failed || !other) continue;
    loadOther = true;
    failed = !measure(beside);
  }
  done = true;
  // The thread refers to locals of this function, and destroying a std::thread that is not joined
  // ends the program. An exchange without an answer delays the join by its read timeout.
  load.join();
  if (loadFailed) std::fprintf(stderr, "loaded: a port-10003 request of the load failed\n");
  // Checked after the join, when the thread can no longer change it: latencies taken after the
  // load had stopped must not be printed as loaded ones.
  if (failed || loadFailed) return 1;
  PrintLatencies("loaded", own);
  PrintFigure("loaded.serial_n", static_cast<double>(served));
  if (other) PrintLatencies("loaded_other", beside);
  return 0;
}

}  // namespace vask::bench
