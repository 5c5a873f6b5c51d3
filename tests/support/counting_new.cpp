/*
 * Backs the global new and delete with malloc and free while keeping atomic counters. Allocate
 * stores the size in front of the caller's part and Free steps back to read it, so a block from
 * one must be released by the other.
 */
#include "tests/support/counting_new.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vask::test {
namespace {

std::atomic<std::uint64_t> allocations{0};
std::atomic<std::uint64_t> blocksInUse{0};
std::atomic<std::uint64_t> bytesInUse{0};

// Each block starts with its size, in a header that keeps the caller's part aligned as malloc's.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* Allocate(std::size_t size) {
  // With a 16-byte header, a request for 24 bytes takes 40 from malloc but counts as 24.
  auto* block = static_cast<char*>(std::malloc(kHeader + size));
  if (block == nullptr) throw std::bad_alloc();
  std::memcpy(block, &size, sizeof size);
  allocations.fetch_add(1, std::memory_order_relaxed);
  blocksInUse.fetch_add(1, std::memory_order_relaxed);
  bytesInUse.fetch_add(size, std::memory_order_relaxed);
  return block + kHeader;
}

void Free(void* p) {
  // Deleting null is legal and has no header to step back to.
  if (p == nullptr) return;
  char* block = static_cast<char*>(p) - kHeader;
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  blocksInUse.fetch_sub(1, std::memory_order_relaxed);
  bytesInUse.fetch_sub(size, std::memory_order_relaxed);
  std::free(block);
}

}  // namespace

std::uint64_t AllocationCount() {
  return allocations.load(std::memory_order_relaxed);
}

// The counters are read one after the other, so the pair matches only while no other thread
// allocates or frees.
HeapUse HeapInUse() {
  return {blocksInUse.load(std::memory_order_relaxed), bytesInUse.load(std::memory_order_relaxed)};
}

}  // namespace vask::test

void* operator new(std::size_t size) {
  return vask::test::Allocate(size);
}
void* operator new[](std::size_t size) {
  return vask::test::Allocate(size);
}
void operator delete(void* p) noexcept {
  vask::test::Free(p);
}
void operator delete[](void* p) noexcept {
  vask::test::Free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  vask::test::Free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  vask::test::Free(p);
}
