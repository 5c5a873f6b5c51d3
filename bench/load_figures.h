#pragma once
// The end-to-end figures of scripts/bench.sh. Each prints "key=value" lines on standard output.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vask::bench {

// One party of the latency rounds: a device on its path, the TCP echo or a gateway port.
struct Target {
  std::string name;
  std::string ttyPath;     // a device opened directly; empty for TCP
  std::uint16_t port = 0;  // TCP port on 127.0.0.1
  bool notice = false;     // a gateway: the admission notice comes first
  std::string request;     // without its CR
  std::string expect;      // the reply without its CR; empty: any
  std::string setup;       // a gateway: sent once after admission, its reply not checked
};

struct RoundsPlan {
  std::string figure;
  std::vector<Target> targets;  // taken in this order within every round
  int rounds = 7;
  int count = 1000;      // measured requests per target and round
  int warmup = 100;      // unmeasured requests per target and round, before the measured ones
  pid_t gatewayPid = 0;  // nonzero: CPU per request of the gateway targets not in cpuOf
  std::map<std::string, pid_t> cpuOf;  // the process whose CPU a target's rounds cost
};

// Interleaved rounds: latencies of every target, and for the gateway targets requests per
// second and CPU per request. 0, or 1 when a target could not be reached or answered wrong.
int RunRounds(const RoundsPlan& plan);

// One admitted connection on port (setup sent first): prints "admitted", waits for a line on
// standard input, makes count requests, prints "done". For strace, which attaches in between.
int RunSession(std::uint16_t port, const std::string& request, const std::string& setup, int count);

// CPU of pid over seconds with one silent admitted client on each port (none: no client).
int RunIdle(const std::string& name, pid_t pid, const std::vector<std::uint16_t>& ports,
            int seconds);

// Time from connect to the admission notice, count times, with a pause between for the
// gateway to close the port again.
int RunAdmission(std::uint16_t port, int count);

// How long a backplane request waits while the serial device is silent: the silent request
// goes to serialPort first, then request to backplanePort.
int RunBlocked(std::uint16_t backplanePort, const std::string& request, std::uint16_t serialPort,
               const std::string& silentRequest, int count);

// Port-10000 requests beside port-10003 traffic: request on backplanePort, count a round,
// while another client sends serialRequest back to back to serialPort, the same gateway's, and
// in alternate rounds to otherSerialPort, another gateway's (0: none). The two compare the same
// load inside the process and outside it: what the machine's shared cores cost either way, and
// what one worker's traffic costs the other beyond that.
struct LoadedPlan {
  std::uint16_t backplanePort = 0;
  std::string request;
  std::uint16_t serialPort = 0;
  std::uint16_t otherSerialPort = 0;
  std::string serialRequest;
  int rounds = 7;
  int count = 1000;
};

// Latencies under each load and the serial requests answered meanwhile.
int RunLoaded(const LoadedPlan& plan);

}  // namespace vask::bench
