#pragma once
// A stop request that a wait can watch: an eventfd that turns readable, and stays readable,
// once Request() is called. Waits on a device poll it beside the device, so the program's end
// does not wait out a long exchange.
#include <atomic>
#include <cstdint>

#include "platform/result.h"
#include "platform/unique_fd.h"

namespace vask {

class StopSignal {
 public:
  StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // From any thread. Requested() turns true whatever happens; the failure says that a wait on
  // Fd() is not woken, because the eventfd could not be made or written.
  Result<void> Request();
  bool Requested() const { return requested_.load(); }
  int Fd() const { return fd_.Get(); }  // readable once requested; -1 when it could not be made
  // Waits ms milliseconds, less when stop is requested meanwhile; false when it was.
  bool PauseMs(std::uint32_t ms) const;

 private:
  UniqueFd fd_;
  int madeError_ = 0;  // errno of an eventfd that could not be made
  std::atomic<bool> requested_{false};
};

}  // namespace vask
