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
    handle_ = reinterpret_cast<NativeHandle>(event);
  } else {
    madeError_ = static_cast<int>(::GetLastError());
  }
}

StopSignal::~StopSignal() {
  if (handle_ != kNoHandle) ::CloseHandle(EventOf(handle_));
}

Result<void> StopSignal::Request() {
  requested_.store(true);
  if (handle_ == kNoHandle) {
    return Win32Failure(static_cast<unsigned long>(madeError_), "no stop signal to wake a wait");
  }
  if (!::SetEvent(EventOf(handle_))) return LastWin32Failure("the stop signal cannot wake a wait");
  return {};
}

bool StopSignal::PauseMs(std::uint32_t ms) const {
  if (Requested()) return false;
  if (handle_ == kNoHandle) {
    ::Sleep(ms);
  } else {
    ::WaitForSingleObject(EventOf(handle_), ms);
  }
  return !Requested();
}

}  // namespace vask
