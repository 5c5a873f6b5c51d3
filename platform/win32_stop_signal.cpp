/*
 * Keeps a stop request in a flag and in an event, so a pausing thread wakes early when another one
 * asks it to stop. If the event cannot be created, the flag alone carries the request and a pause
 * runs its full length.
 */
#include <windows.h>

#include "platform/stop_signal.h"
#include "platform/win32_failure.h"

namespace vask {
namespace {

HANDLE EventOf(NativeHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

// Manual reset: once set it stays set, for every wait that follows.
StopSignal::StopSignal() {
  if (HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr); event != nullptr) {
    handle_.Reset(reinterpret_cast<NativeHandle>(event));
  } else {
    madeError_ = static_cast<int>(::GetLastError());
  }
}

Result<void> StopSignal::Request() {
  // Stored before the event is set, so a pause woken by it finds the flag already true.
  requested_.store(true);
  if (!handle_.Valid()) {
    return Win32Failure(static_cast<unsigned long>(madeError_), "no stop signal to wake a wait");
  }
  if (!::SetEvent(EventOf(handle_.Get())))
    return LastWin32Failure("the stop signal cannot wake a wait");
  return {};
}

bool StopSignal::PauseMs(std::uint32_t ms) const {
  if (Requested()) return false;
  if (!handle_.Valid()) {
    ::Sleep(ms);
  } else {
    ::WaitForSingleObject(EventOf(handle_.Get()), ms);
  }
  return !Requested();
}

}  // namespace vask
