#pragma once
// A stop request that a wait can watch: a handle that turns signalled, and stays so, once
// Request() is called (an eventfd that turns readable on POSIX, a manual-reset event on
// Windows). Waits on a device watch it beside the device, so the program's end does not wait
// out a long exchange.
#include <atomic>
#include <cstdint>

#include "platform/native_handle.h"
#include "platform/owned_handle.h"
#include "platform/result.h"

namespace vask {

class StopSignal {
 public:
  StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // From any thread. Requested() turns true whatever happens; the failure says that a wait on
  // Handle() is not woken, because the handle could not be made or signalled.
  Result<void> Request();
  bool Requested() const { return requested_.load(); }
  // Signalled once requested; kNoHandle when it could not be made.
  NativeHandle Handle() const { return handle_.Get(); }
  // Waits ms milliseconds, less when stop is requested meanwhile; false when it was.
  bool PauseMs(std::uint32_t ms) const;

 private:
  OwnedHandle handle_;
  int madeError_ = 0;  // the system's error when the handle could not be made
  std::atomic<bool> requested_{false};
};

}  // namespace vask
