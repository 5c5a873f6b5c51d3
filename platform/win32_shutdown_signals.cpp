#include <windows.h>

#include <array>
#include <atomic>
#include <chrono>

#include "platform/shutdown_signals.h"
#include "platform/win32_shutdown_wait.h"

namespace vask {
namespace {

std::atomic<HANDLE> requested{nullptr};  // a manual-reset event, set by the first request
std::atomic<DWORD> firstEvent{CTRL_C_EVENT};

std::string_view NameOf(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return "Ctrl+C";
    case CTRL_BREAK_EVENT:
      return "Ctrl+Break";
    case CTRL_CLOSE_EVENT:
      return "the console's close";
    case CTRL_LOGOFF_EVENT:
      return "log-off";
    default:
      return "shut-down";
  }
}

// Runs on a thread of the system's own. The system ends the process once the handler returns
// from a close, log-off or shut-down event, so the handler waits there for the program's own end
// (the system's grace of a few seconds still bounds it).
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (HANDLE e = requested.load(); e != nullptr && ::WaitForSingleObject(e, 0) != WAIT_OBJECT_0) {
    firstEvent.store(event);
    ::SetEvent(e);
  }
  switch (event) {
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      ::Sleep(INFINITE);
      return TRUE;
    default:  // Ctrl+C, Ctrl+Break
      return TRUE;
  }
}

}  // namespace

void HoldShutdownSignals() {
  if (requested.load() == nullptr) requested.store(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

std::optional<std::string_view> AwaitShutdownSignal(std::chrono::milliseconds wait) {
  HANDLE e = requested.load();
  if (e == nullptr) {
    ::Sleep(static_cast<DWORD>(wait.count()));
    return std::nullopt;
  }
  if (::WaitForSingleObject(e, static_cast<DWORD>(wait.count())) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  return NameOf(firstEvent.load());
}

std::optional<std::string_view> AwaitShutdownSignalOrStop(const StopSignal& stop) {
  const auto stopEvent = reinterpret_cast<HANDLE>(stop.Handle());
  const std::array<HANDLE, 2> events{requested.load(), stopEvent};
  if (events[0] == nullptr || stop.Handle() == kNoHandle) {
    // Without both events, only a wait in steps sees the two.
    constexpr auto kStep = std::chrono::milliseconds(100);
    while (!stop.Requested()) {
      if (const auto name = AwaitShutdownSignal(kStep)) return name;
    }
    return std::nullopt;
  }
  // The first signalled of the two in array order: a request that came with the stop still counts.
  if (::WaitForMultipleObjects(2, events.data(), FALSE, INFINITE) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  return NameOf(firstEvent.load());
}

}  // namespace vask
