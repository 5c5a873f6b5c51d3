#pragma once
// The heap use of the process that links this: it replaces the global operator new and delete
// with ones that count each block and its bytes.
#include <cstdint>

namespace vask::test {

std::uint64_t AllocationCount();  // blocks allocated since the start

// What the heap holds now: blocks allocated and not yet freed, and their bytes.
struct HeapUse {
  std::uint64_t blocks = 0;
  std::uint64_t bytes = 0;
};
HeapUse HeapInUse();

}  // namespace vask::test
