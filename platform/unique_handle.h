#pragma once
// Owns one handle of the system (a descriptor, a Windows handle) and closes it once. Traits
// give its type, the value that stands for none, which values are handles and how one closes.
#include <utility>

namespace vask {

template <typename Traits>
class UniqueHandle {
 public:
  using Value = typename Traits::Value;

  UniqueHandle() = default;
  explicit UniqueHandle(Value handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.handle_, kNone));
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { Reset(); }

  Value Get() const { return handle_; }
  bool Valid() const { return Traits::Valid(handle_); }
  Value Release() { return std::exchange(handle_, kNone); }
  void Reset(Value handle = kNone) {
    if (Valid()) Traits::Close(handle_);
    handle_ = handle;
  }

 private:
  static constexpr Value kNone = Traits::kNone;
  Value handle_ = kNone;
};

}  // namespace vask
