#pragma once
// One serial device, raw through termios, every wait bounded by a poll() deadline. Works alike
// on UARTs, USB adapters and pseudo-terminals.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "bus/serial_bus.h"
#include "bus/tty/line_options.h"
#include "bus/tty/line_settings.h"
#include "bus/tty/tty_config.h"
#include "bus/tty/uucp_lock.h"
#include "platform/unique_fd.h"

namespace vask::tty {

// kOk, kBadSpeed or kBadLineSettings, without touching a device.
BusResult CheckSettings(const LineSettings& settings);

struct LineReply {
  BusResult result = bus_result::kOk;
  std::string text;  // on kOk: what came before the CR
};

class TtyLine {
 public:
  explicit TtyLine(std::string path, LineOptions options = {},
                   std::filesystem::path lockDir = kDefaultLockDir)
      : path_(std::move(path)), options_(std::move(options)), lockDir_(std::move(lockDir)) {}
  // Exclusive mode is the terminal's, not the descriptor's: it outlives a close while another
  // program holds the device open, so it is given back explicitly.
  ~TtyLine() { DropDevice(); }
  TtyLine(TtyLine&&) = default;
  TtyLine& operator=(TtyLine&&) = delete;

  const std::string& Path() const { return path_; }
  // Why the last open or re-open failed, in an operator's words; empty after a good one.
  const std::string& Problem() const { return problem_; }
  // Fails at once (kOpenFailed) when the device is missing, not a terminal or held by another
  // process; never waits for a carrier. The line options take the place of what is asked.
  BusResult Open(const LineSettings& asked);
  // Applies to the open device and to every re-open after it; the speed is the one asked, the
  // framing keeps the line options.
  BusResult Configure(const LineSettings& asked);
  void Close();
  // Writes frame (CR included) and reads up to the CR, all within timeoutMs. A device that has
  // vanished fails with kDeviceGone; the next exchange opens it again if it is back. A stopFd
  // that turns readable ends the exchange at once with kNoReply.
  LineReply Exchange(std::string_view frame, std::uint16_t timeoutMs, int stopFd = -1);

 private:
  UniqueFd OpenDevice(const LineSettings& settings);  // problem_ says why when it fails
  void DropDevice();                                  // the descriptor and its lock

  std::string path_;
  LineOptions options_;
  std::filesystem::path lockDir_;
  std::string problem_;
  UucpLock lock_;  // held with fd_
  LineSettings settings_;
  bool open_ = false;        // between Open and Close, even while the device itself is gone
  bool programmed_ = false;  // the open device runs settings_
  UniqueFd fd_;              // invalid while the device is gone
};

}  // namespace vask::tty
