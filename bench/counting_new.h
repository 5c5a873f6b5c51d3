#pragma once
// Heap allocations of the benchmark process: the binary replaces the global operator new with
// one that counts its calls.
#include <cstdint>

namespace vask::bench {

std::uint64_t AllocationCount();

}  // namespace vask::bench
