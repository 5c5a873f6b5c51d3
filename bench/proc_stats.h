#pragma once
// What /proc says about another process: its CPU time and its resident memory.
#include <sys/types.h>
#include <cstdint>

namespace vask::bench {

// utime + stime in clock ticks, from /proc/PID/stat.
std::uint64_t CpuTicks(pid_t pid);
// Nanoseconds run on a CPU, summed over the threads' /proc/PID/task/TID/schedstat.
std::uint64_t CpuNs(pid_t pid);
// VmRSS in KiB, from /proc/PID/status.
std::uint64_t ResidentKiB(pid_t pid);
// Times the threads gave up the CPU (voluntary_ctxt_switches, summed over /proc/PID/task): each
// is a wake-up that followed.
std::uint64_t VoluntarySwitches(pid_t pid);
// Clock ticks per second.
long TicksPerSecond();

}  // namespace vask::bench
