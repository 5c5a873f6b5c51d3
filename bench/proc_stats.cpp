/*
 * Reads the counters of another process from the text files under /proc, afresh on each call and
 * with nothing kept in between. CPU ticks and resident memory come from one file of the process,
 * while nanoseconds and voluntary switches are summed over its threads. CpuTicks needs
 * TicksPerSecond to become seconds.
 */
#include "proc_stats.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vask::bench {
namespace {

std::filesystem::path ProcOf(pid_t pid) {
  return std::filesystem::path("/proc") / std::to_string(pid);
}

}  // namespace

std::uint64_t CpuTicks(pid_t pid) {
  std::ifstream in(ProcOf(pid) / "stat");
  std::string line;
  std::getline(in, line);
  // The command name may hold blanks; the fields after its closing parenthesis do not.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string skip;
  // The first field after the name is number 3, so eleven reads skip 3 to 13 and leave utime (14)
  // and stime (15) next.
  for (int field = 3; field < 14; ++field) fields >> skip;
  std::uint64_t utime = 0;
  std::uint64_t stime = 0;
  fields >> utime >> stime;
  return utime + stime;
}

std::uint64_t CpuNs(pid_t pid) {
  std::uint64_t total = 0;
  std::error_code ignored;
  for (const auto& task : std::filesystem::directory_iterator(ProcOf(pid) / "task", ignored)) {
    std::ifstream in(task.path() / "schedstat");
    std::uint64_t ns = 0;
    // The first number of schedstat is the time on the CPU. A thread that ended since the listing
    // fails the read and adds nothing.
    if (in >> ns) total += ns;
  }
  return total;
}

std::uint64_t ResidentKiB(pid_t pid) {
  std::ifstream in(ProcOf(pid) / "status");
  for (std::string line; std::getline(in, line);) {
    // The number starts after the six characters of the label; stoull skips the blanks before it
    // and stops at the unit.
    if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6));
  }
  return 0;
}

std::uint64_t VoluntarySwitches(pid_t pid) {
  std::uint64_t total = 0;
  std::error_code ignored;
  for (const auto& task : std::filesystem::directory_iterator(ProcOf(pid) / "task", ignored)) {
    std::ifstream in(task.path() / "status");
    for (std::string line; std::getline(in, line);) {
      // Matching at the line start keeps out "nonvoluntary_ctxt_switches:", and 24 is the label's
      // length.
      if (line.starts_with("voluntary_ctxt_switches:")) total += std::stoull(line.substr(24));
    }
  }
  return total;
}

long TicksPerSecond() {
  return ::sysconf(_SC_CLK_TCK);
}

}  // namespace vask::bench
