// COM ports through the Win32 communications calls: the line in a DCB, overlapped reads and
// writes that the stop signal and the deadline cut short, the port opened for this program
// alone (no sharing) and RS-485 by the driver's RTS control, where the driver has it.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "bus/tty/serial_device.h"
#include "platform/wide_text.h"
#include "platform/win32_failure.h"
#include "platform/win32_handle.h"

namespace vask::tty {
namespace {

constexpr std::string_view kDevicePrefix = "\\\\.\\";

// COM5 and \\.\COM5 name one port; the prefix is what reaches COM10 and above.
std::string DevicePath(const std::string& name) {
  return name.starts_with(kDevicePrefix) ? name : std::string(kDevicePrefix) + name;
}

std::string ReasonOf(DWORD error) {
  return error == ERROR_SUCCESS ? "refused by the driver" : Win32ErrorText(error);
}

std::string OpenFailure(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "no such device";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return "in exclusive use by another program";
    default:
      return Win32ErrorText(error);
  }
}

BYTE ParityOf(std::uint8_t code) {
  return code == 1 ? ODDPARITY : code == 2 ? EVENPARITY : NOPARITY;
}

// Raw 8-bit data, no flow control by hardware or XON/XOFF, DTR up; RTS up, or up only while
// sending when the driver switches an RS-485 transmitter by it.
void PutSettings(DCB& line, const LineSettings& settings, DWORD rtsControl) {
  line.BaudRate = settings.baud;
  line.ByteSize = settings.dataBits;
  line.Parity = ParityOf(settings.parity);
  line.StopBits = settings.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
  line.fBinary = TRUE;
  line.fParity = settings.parity != 0;
  line.fOutxCtsFlow = FALSE;
  line.fOutxDsrFlow = FALSE;
  line.fDtrControl = DTR_CONTROL_ENABLE;
  line.fDsrSensitivity = FALSE;
  line.fOutX = FALSE;
  line.fInX = FALSE;
  line.fErrorChar = FALSE;
  line.fNull = FALSE;
  line.fRtsControl = rtsControl & 0x3;  // a 2-bit field
  line.fAbortOnError = FALSE;
}

DeviceResult ApplyToPort(HANDLE port, const LineSettings& settings, DWORD rtsControl) {
  DCB line{};
  line.DCBlength = sizeof line;
  if (!::GetCommState(port, &line)) {
    return {bus_result::kDeviceGone, ReasonOf(::GetLastError())};
  }
  const DWORD speedBefore = line.BaudRate;
  PutSettings(line, settings, rtsControl);
  if (::SetCommState(port, &line)) return {};
  const std::string why = ReasonOf(::GetLastError());
  // The driver says only that it refuses: the framing at the old speed tells which part.
  line.BaudRate = speedBefore;
  const bool framingTaken = ::SetCommState(port, &line) != 0;
  return {framingTaken ? bus_result::kBadSpeed : bus_result::kBadLineSettings, why};
}

struct Finished {
  bool ok = false;       // the call ended by itself and succeeded
  DWORD count = 0;       // bytes moved, also by a call cut short
  bool late = false;     // cut short at the deadline
  bool stopped = false;  // cut short by the stop signal
};

HANDLE StopEventOf(const WaitLimit& limit) {
  if (limit.stop == nullptr || limit.stop->Handle() == kNoHandle) return nullptr;
  return reinterpret_cast<HANDLE>(limit.stop->Handle());
}

// Waits for an overlapped call on port until the limit; cancels it there or on stop.
Finished Finish(HANDLE port, OVERLAPPED& call, const WaitLimit& limit) {
  const std::array<HANDLE, 2> waits{call.hEvent, StopEventOf(limit)};
  const DWORD waitCount = waits[1] != nullptr ? 2 : 1;
  const DWORD woken = ::WaitForMultipleObjects(waitCount, waits.data(), FALSE,
                                               static_cast<DWORD>(RemainingMs(limit.deadline)));
  Finished finished;
  if (woken != WAIT_OBJECT_0) {
    ::CancelIoEx(port, &call);
    (woken == WAIT_OBJECT_0 + 1 ? finished.stopped : finished.late) = true;
  }
  finished.ok = ::GetOverlappedResult(port, &call, &finished.count, TRUE) != 0;
  return finished;
}

bool StopRequested(const WaitLimit& limit) {
  return limit.stop != nullptr && limit.stop->Requested();
}

// Bytes the driver holds already arrive within this, whatever is left of the exchange's time.
constexpr auto kTakeWaiting = std::chrono::milliseconds(50);

class ComPortDevice final : public SerialDevice {
 public:
  ComPortDevice(Win32Handle port, Win32Handle event, DWORD rtsControl)
      : port_(std::move(port)), event_(std::move(event)), rtsControl_(rtsControl) {}

  DeviceResult Apply(const LineSettings& settings) override {
    return ApplyToPort(port_.Get(), settings, rtsControl_);
  }

  BusResult DiscardInput() override {
    const bool purged = ::PurgeComm(port_.Get(), PURGE_RXCLEAR | PURGE_RXABORT) != 0;
    return purged ? bus_result::kOk : bus_result::kDeviceGone;
  }

  void DiscardOutput() override { ::PurgeComm(port_.Get(), PURGE_TXCLEAR | PURGE_TXABORT); }

  // An exchange that the stop signal ends gives kNoReply, however far it got.
  BusResult Write(std::string_view bytes, WaitLimit& limit) override {
    if (StopRequested(limit)) return bus_result::kNoReply;
    OVERLAPPED call = Call();
    if (!::WriteFile(port_.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &call) &&
        ::GetLastError() != ERROR_IO_PENDING) {
      return bus_result::kDeviceGone;
    }
    const Finished finished = Finish(port_.Get(), call, limit);
    if (finished.ok && finished.count == bytes.size()) return bus_result::kOk;
    if (finished.stopped) return bus_result::kNoReply;
    return finished.ok || finished.late ? bus_result::kWriteFailed : bus_result::kDeviceGone;
  }

  // One byte is waited for (the port's timeouts are off: a read ends when its count is there);
  // what came with it is taken at once.
  DeviceRead Read(std::span<char> buffer, WaitLimit& limit) override {
    while (!StopRequested(limit)) {
      const DeviceRead first = ReadAtMost(buffer.first(1), limit);
      if (first.result != bus_result::kOk) return first;
      if (first.count == 0) {
        if (SteadyClock::now() >= limit.deadline) return {bus_result::kNoReply, 0};
        continue;
      }
      DWORD errors = 0;
      COMSTAT waiting{};
      if (!::ClearCommError(port_.Get(), &errors, &waiting)) return {bus_result::kDeviceGone, 0};
      const std::size_t more = std::min<std::size_t>(waiting.cbInQue, buffer.size() - 1);
      if (more == 0) return first;
      const WaitLimit taking{std::max(limit.deadline, SteadyClock::now() + kTakeWaiting),
                             limit.stop};
      const DeviceRead rest = ReadAtMost(buffer.subspan(1, more), taking);
      return {rest.result == bus_result::kDeviceGone ? rest.result : bus_result::kOk,
              1 + rest.count};
    }
    return {bus_result::kNoReply, 0};
  }

 private:
  OVERLAPPED Call() {
    ::ResetEvent(event_.Get());
    OVERLAPPED call{};
    call.hEvent = event_.Get();
    return call;
  }

  DeviceRead ReadAtMost(std::span<char> buffer, const WaitLimit& limit) {
    OVERLAPPED call = Call();
    if (!::ReadFile(port_.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), nullptr,
                    &call) &&
        ::GetLastError() != ERROR_IO_PENDING) {
      return {bus_result::kDeviceGone, 0};
    }
    const Finished finished = Finish(port_.Get(), call, limit);
    if (finished.count > 0) return {bus_result::kOk, finished.count};
    if (finished.late || finished.stopped) return {bus_result::kNoReply, 0};
    return {finished.ok ? bus_result::kOk : bus_result::kDeviceGone, 0};
  }

  Win32Handle port_;
  Win32Handle event_;  // of the one overlapped call at a time
  DWORD rtsControl_;
};

struct OpenedPort {
  Win32Handle port;
  std::string why;
};

OpenedPort OpenPort(const std::string& name) {
  Win32Handle port(::CreateFileW(WideOf(DevicePath(name)).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
  if (!port.Valid()) return {{}, OpenFailure(::GetLastError())};
  DCB line{};
  line.DCBlength = sizeof line;
  if (::GetFileType(port.Get()) != FILE_TYPE_CHAR || !::GetCommState(port.Get(), &line)) {
    return {{}, "not a serial port"};
  }
  return {std::move(port), {}};
}

// The RTS control an RS-485 port asks for; the reason when the options ask for what the driver's
// RTS control cannot do.
std::string RtsControlOf(const LineOptions& options, DWORD& rtsControl) {
  rtsControl = RTS_CONTROL_ENABLE;
  if (!options.rs485) return {};
  if (options.rs485->delayBeforeMs != 0 || options.rs485->delayAfterMs != 0) {
    return "the driver's RS-485 mode has no delays (rs485-before, rs485-after)";
  }
  rtsControl = RTS_CONTROL_TOGGLE;
  return {};
}

}  // namespace

OpenedDevice OpenSerialDevice(const std::string& path, const LineOptions& options,
                              const LineSettings& settings, const std::filesystem::path&) {
  DWORD rtsControl = RTS_CONTROL_ENABLE;
  if (std::string refused = RtsControlOf(options, rtsControl); !refused.empty()) {
    return {nullptr, std::move(refused)};
  }
  OpenedPort opened = OpenPort(path);
  if (!opened.port.Valid()) return {nullptr, std::move(opened.why)};
  const HANDLE port = opened.port.Get();
  COMMTIMEOUTS off{};  // no timeouts of the driver's: the waits here bound every call
  if (!::SetCommTimeouts(port, &off)) return {nullptr, ReasonOf(::GetLastError())};
  if (const DeviceResult applied = ApplyToPort(port, settings, RTS_CONTROL_ENABLE);
      applied.result != bus_result::kOk) {
    return {nullptr, "the line settings are refused: " + applied.why};
  }
  if (rtsControl != RTS_CONTROL_ENABLE) {
    if (const DeviceResult applied = ApplyToPort(port, settings, rtsControl);
        applied.result != bus_result::kOk) {
      return {nullptr, "the driver refuses RS-485 mode: " + applied.why};
    }
  }
  ::PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
  Win32Handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event.Valid()) return {nullptr, ReasonOf(::GetLastError())};
  return {std::make_unique<ComPortDevice>(std::move(opened.port), std::move(event), rtsControl),
          {}};
}

OpenedDevice ProbeSerialDevice(const std::string& path, const std::filesystem::path&) {
  return {nullptr, OpenPort(path).why};
}

std::string DeviceIdentity(const std::string& path) {
  std::string name = path.starts_with(kDevicePrefix) ? path.substr(kDevicePrefix.size()) : path;
  std::transform(name.begin(), name.end(), name.begin(), [](char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  });
  return name;
}

}  // namespace vask::tty
