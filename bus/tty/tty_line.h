#pragma once
// One serial line: its device opened for this program alone, raw, every wait bounded by a
// deadline. Works alike on UARTs, USB adapters, pseudo-terminals and Windows COM ports; a
// device that vanishes is opened again at the next exchange once it is back.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "bus/serial_bus.h"
#include "bus/tty/line_options.h"
#include "bus/tty/line_settings.h"
#include "bus/tty/serial_device.h"
#include "bus/tty/tty_config.h"
#include "platform/stop_signal.h"

namespace vask::tty {

// kOk, kBadSpeed or kBadLineSettings, without touching a device.
BusResult CheckSettings(const LineSettings& settings);

struct LineReply {
  BusResult result = bus_result::kOk;
  std::span<char> text;  // on kOk: what came before the CR, in the line's buffer
};

class TtyLine {
 public:
  explicit TtyLine(std::string path, LineOptions options = {},
                   std::filesystem::path lockDir = kDefaultLockDir)
      : path_(std::move(path)), options_(std::move(options)), lockDir_(std::move(lockDir)) {}
  TtyLine(TtyLine&&) = default;
  TtyLine& operator=(TtyLine&&) = delete;

  const std::string& Path() const { return path_; }
  // Why the last open or re-open failed, in an operator's words; empty after a good one.
  const std::string& Problem() const { return problem_; }
  // Fails at once (kOpenFailed) when the device is missing, not a serial device or held by
  // another process; never waits for a carrier. The line options take the place of what is
  // asked.
  BusResult Open(const LineSettings& asked);
  // Applies to the open device and to every re-open after it; the speed is the one asked, the
  // framing keeps the line options.
  BusResult Configure(const LineSettings& asked);
  void Close();
  // Writes frame (CR included) and reads up to the CR, all within timeoutMs. A device that has
  // vanished fails with kDeviceGone; the next exchange opens it again if it is back. A stop
  // requested meanwhile ends the exchange at once with kNoReply. The reply's text stays valid
  // until the next exchange.
  LineReply Exchange(std::string_view frame, std::uint16_t timeoutMs,
                     const StopSignal* stop = nullptr);

 private:
  // Longer replies are cut; no caller keeps more than a fraction of this.
  static constexpr std::size_t kMaxReply = 1024;
  static constexpr std::size_t kReadChunk = 256;  // bytes asked of one read

  std::unique_ptr<SerialDevice> OpenDevice(const LineSettings& settings);  // problem_ says why

  std::string path_;
  LineOptions options_;
  std::filesystem::path lockDir_;
  std::string problem_;
  LineSettings settings_;
  bool open_ = false;        // between Open and Close, even while the device itself is gone
  bool programmed_ = false;  // the open device runs settings_
  std::unique_ptr<SerialDevice> device_;  // none while the device is gone
  // The reply read so far, and room behind the longest one kept for one more read.
  std::array<char, kMaxReply + kReadChunk> received_;
};

}  // namespace vask::tty
