#pragma once
// A word that another thread may read while its owner writes it: every load and store is whole
// (a relaxed atomic), and the holder copies and assigns like the plain word it stands for.
#include <atomic>

namespace vask {

template <typename T>
class SharedWord {
 public:
  constexpr SharedWord(T value = {}) noexcept : value_(value) {}  // NOLINT: stands for a T
  SharedWord(const SharedWord& other) noexcept : value_(other.Get()) {}
  SharedWord& operator=(const SharedWord& other) noexcept { return *this = other.Get(); }
  SharedWord& operator=(T value) noexcept {
    value_.store(value, std::memory_order_relaxed);
    return *this;
  }
  operator T() const noexcept { return Get(); }  // NOLINT: reads as the word
  T Get() const noexcept { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<T> value_;
};

}  // namespace vask
