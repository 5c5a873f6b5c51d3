#pragma once
// One serial device, raw through termios, every wait bounded by a poll() deadline. Works alike
// on UARTs, USB adapters and pseudo-terminals.
#include <cstdint>
#include <string>
#include <string_view>

#include "bus/serial_bus.h"
#include "platform/unique_fd.h"

namespace vask::tty {

// The library's line codes: parity 0 none, 1 odd, 2 even; stop bits 0 one, 2 two (1 would be
// one and a half, which termios cannot do).
struct LineSettings {
  std::uint32_t baud = 115200;  // bit/s
  std::uint8_t dataBits = 8;
  std::uint8_t parity = 0;
  std::uint8_t stopBits = 0;
};

// kOk, kBadSpeed or kBadLineSettings, without touching a device.
BusResult CheckSettings(const LineSettings& settings);

struct LineReply {
  BusResult result = bus_result::kOk;
  std::string text;  // on kOk: what came before the CR
};

class TtyLine {
 public:
  explicit TtyLine(std::string path) : path_(std::move(path)) {}

  const std::string& Path() const { return path_; }
  // Fails at once (kOpenFailed) when the device is missing, not a terminal or locked by
  // another process; never waits for a carrier.
  BusResult Open(const LineSettings& settings);
  // Applies to the open device and to every re-open after it.
  BusResult Configure(const LineSettings& settings);
  void Close();
  // Writes frame (CR included) and reads up to the CR, all within timeoutMs. A device that has
  // vanished fails with kDeviceGone; the next exchange opens it again if it is back. A stopFd
  // that turns readable ends the exchange at once with kNoReply.
  LineReply Exchange(std::string_view frame, std::uint16_t timeoutMs, int stopFd = -1);

 private:
  std::string path_;
  LineSettings settings_;
  bool open_ = false;        // between Open and Close, even while the device itself is gone
  bool programmed_ = false;  // the open device runs settings_
  UniqueFd fd_;              // invalid while the device is gone
};

}  // namespace vask::tty
