#pragma once
// One serial device as the platform opens it: a terminal through termios on POSIX, a COM port
// on Windows (posix_serial_device.cpp, win32_serial_device.cpp). A tty line frames, reads up to
// the CR and re-opens a vanished device on top of it; here are only the calls that differ.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "bus/serial_bus.h"
#include "bus/tty/line_options.h"
#include "bus/tty/line_settings.h"
#include "platform/stop_signal.h"

namespace vask::tty {

using SteadyClock = std::chrono::steady_clock;
using Deadline = SteadyClock::time_point;

// When a wait ends: at its deadline, or at once when stop is requested.
struct WaitLimit {
  Deadline deadline;
  const StopSignal* stop = nullptr;  // none: the deadline alone
  // The whole time in ms, set with a deadline just read from the clock: the first wait takes
  // it without reading the clock again. -1 when unknown, and once taken.
  int firstWaitMs = -1;
};

// Milliseconds left until deadline, rounded up; 0 once it has passed.
int RemainingMs(Deadline deadline);

// Milliseconds the next wait under limit may take: firstWaitMs once, then what is left.
int NextWaitMs(WaitLimit& limit);

// A call's end: kOk, or the contract's result for what stood in the way and, where the system
// gave one, its reason in an operator's words.
struct DeviceResult {
  BusResult result = bus_result::kOk;
  std::string why;
};

struct DeviceRead {
  BusResult result = bus_result::kOk;  // kNoReply at the deadline or on stop, kDeviceGone
  std::size_t count = 0;               // on kOk: at least one byte
};

class SerialDevice {
 public:
  virtual ~SerialDevice() = default;  // gives the device back for other programs

  // kOk; kBadSpeed or kBadLineSettings when the device refuses them (it may have taken part of
  // the change); kDeviceGone when it has vanished.
  virtual DeviceResult Apply(const LineSettings& settings) = 0;
  // Input that waits unread is an answer that came too late: dropped before each exchange.
  virtual BusResult DiscardInput() = 0;
  // Output not yet sent is dropped: closing a slow line otherwise waits until it is.
  virtual void DiscardOutput() = 0;
  // All of bytes, or kWriteFailed (refused, or still not sent at the limit) or kDeviceGone.
  virtual BusResult Write(std::string_view bytes, WaitLimit& limit) = 0;
  // What has arrived, once at least one byte has, into buffer.
  virtual DeviceRead Read(std::span<char> buffer, WaitLimit& limit) = 0;
};

struct OpenedDevice {
  std::unique_ptr<SerialDevice> device;  // none on failure
  std::string why;                       // on failure: "no such device", "held by ...", ...
  int lockError = 0;  // POSIX: errno when no lock file could be made; used without one then
};

// Opens path for this program alone, never waiting for a carrier, with settings and the RS-485
// mode that options ask for; flushes whatever the line held before.
OpenedDevice OpenSerialDevice(const std::string& path, const LineOptions& options,
                              const LineSettings& settings, const std::filesystem::path& lockDir);

// The start-up look at a device: opened for this program alone and given back at once, its
// line settings left alone. device stays empty.
OpenedDevice ProbeSerialDevice(const std::string& path, const std::filesystem::path& lockDir);

// The same text for every name of one device (links resolved, COM5 and \\.\COM5 alike).
std::string DeviceIdentity(const std::string& path);

}  // namespace vask::tty
