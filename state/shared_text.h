#pragma once
// A text that one thread rewrites while another reads it (module names, the local address).
#include <mutex>
#include <string>
#include <string_view>

namespace vask {

class SharedText {
 public:
  SharedText() = default;
  SharedText(const SharedText&) = delete;
  SharedText& operator=(const SharedText&) = delete;

  void Set(std::string_view text) {
    std::lock_guard lock(mutex_);
    text_.assign(text);
  }
  std::string Get() const {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

}  // namespace vask
