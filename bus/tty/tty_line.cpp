#include "bus/tty/tty_line.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>

#include "bus/tty/device_open.h"
#include "bus/tty/rs485.h"
#include "bus/tty/tty_speed.h"
#include "platform/result.h"

namespace vask::tty {
namespace {

using SteadyClock = std::chrono::steady_clock;
using Deadline = SteadyClock::time_point;

// Longer replies are cut; no caller keeps more than a fraction of this.
constexpr std::size_t kMaxReply = 1024;

// errno values by which a tty says that its device has gone (USB adapter unplugged, pty master
// closed) rather than that one call failed.
bool Vanished(int error) {
  return error == EIO || error == ENXIO || error == ENODEV || error == EPIPE || error == EBADF;
}

int RemainingMs(Deadline deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

tcflag_t CharSize(std::uint8_t dataBits) {
  switch (dataBits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

// 0 or the errno of the failing call.
int ApplySettings(int fd, const LineSettings& settings) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return errno;
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  tio.c_cflag |= CharSize(settings.dataBits) | CLOCAL | CREAD;
  if (settings.parity != 0) tio.c_cflag |= PARENB | (settings.parity == 1 ? PARODD : 0);
  if (settings.stopBits == 2) tio.c_cflag |= CSTOPB;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXOFF | IXANY | INPCK);
  if (settings.parity != 0) tio.c_iflag |= INPCK;
  tio.c_cc[VMIN] = 0;  // every read is preceded by poll(); a read never waits
  tio.c_cc[VTIME] = 0;
  const speed_t speed = *SpeedFor(settings.baud);
  if (::cfsetspeed(&tio, speed) != 0) return EINVAL;
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) return errno;
  // tcsetattr succeeds when any part of the change was taken; a UART may refuse the speed.
  if (::tcgetattr(fd, &tio) != 0) return errno;
  return ::cfgetospeed(&tio) == speed ? 0 : EINVAL;
}

bool SameSettings(const LineSettings& a, const LineSettings& b) {
  return a.baud == b.baud && a.dataBits == b.dataBits && a.parity == b.parity &&
         a.stopBits == b.stopBits;
}

// When a wait ends: at its deadline, or at once when the stop descriptor turns readable.
struct WaitLimit {
  Deadline deadline;
  int stopFd = -1;  // none: poll() passes over a negative descriptor
};

// kOk when fd is ready for events, kNoReply at the deadline or on a stop request, kDeviceGone
// on a hang-up.
BusResult WaitFor(int fd, short events, const WaitLimit& limit) {
  for (;;) {
    std::array<pollfd, 2> entries{{{fd, events, 0}, {limit.stopFd, POLLIN, 0}}};
    const int n = ::poll(entries.data(), entries.size(), RemainingMs(limit.deadline));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return bus_result::kDeviceGone;
    if (n == 0 || entries[1].revents != 0) return bus_result::kNoReply;
    if ((entries[0].revents & events) != 0) return bus_result::kOk;
    return bus_result::kDeviceGone;  // POLLHUP, POLLERR or POLLNVAL alone
  }
}

BusResult WriteAll(int fd, std::string_view bytes, const WaitLimit& limit) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      return Vanished(errno) ? bus_result::kDeviceGone : bus_result::kWriteFailed;
    }
    const BusResult ready = WaitFor(fd, POLLOUT, limit);
    if (ready == bus_result::kNoReply) return bus_result::kWriteFailed;  // output never drained
    if (ready != bus_result::kOk) return ready;
  }
  return bus_result::kOk;
}

LineReply ReadLine(int fd, const WaitLimit& limit) {
  LineReply reply;
  std::array<char, 256> chunk{};
  for (;;) {
    const BusResult ready = WaitFor(fd, POLLIN, limit);
    if (ready == bus_result::kNoReply) {
      return {reply.text.empty() ? bus_result::kNoReply : bus_result::kIncomplete, {}};
    }
    if (ready != bus_result::kOk) return {ready, {}};
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return {bus_result::kDeviceGone, {}};  // end of file on a tty is a hang-up
    const std::string_view got(chunk.data(), static_cast<std::size_t>(n));
    const std::size_t cr = got.find('\r');
    const std::string_view part = got.substr(0, cr);
    reply.text.append(part.substr(0, kMaxReply - std::min(kMaxReply, reply.text.size())));
    if (cr != std::string_view::npos) return reply;  // bytes after the CR belong to nobody
    // A device that never stops sending keeps poll() ready: the deadline still ends the read.
    if (SteadyClock::now() >= limit.deadline) return {bus_result::kIncomplete, {}};
  }
}

}  // namespace

BusResult CheckSettings(const LineSettings& settings) {
  if (!SpeedFor(settings.baud)) return bus_result::kBadSpeed;
  const bool dataOk = settings.dataBits >= 5 && settings.dataBits <= 8;
  const bool parityOk = settings.parity <= 2;
  const bool stopOk = settings.stopBits == 0 || settings.stopBits == 2;
  return dataOk && parityOk && stopOk ? bus_result::kOk : bus_result::kBadLineSettings;
}

UniqueFd TtyLine::OpenDevice(const LineSettings& settings) {
  ExclusiveDevice device = OpenExclusive(path_, lockDir_);
  problem_ = std::move(device.why);
  if (!device.fd.Valid()) return {};
  if (const int error = ApplySettings(device.fd.Get(), settings); error != 0) {
    problem_ = "the line settings are refused: " + ErrorText(error);
  } else if (options_.rs485) {
    if (const int refused = ApplyRs485(device.fd.Get(), *options_.rs485); refused != 0) {
      problem_ = "the driver refuses RS-485 mode: " + ErrorText(refused);
    }
  }
  if (!problem_.empty()) {
    ReleaseExclusive(device.fd.Get());
    return {};
  }
  ::tcflush(device.fd.Get(), TCIOFLUSH);
  lock_ = std::move(device.lock);
  return std::move(device.fd);
}

void TtyLine::DropDevice() {
  ReleaseExclusive(fd_.Get());
  fd_.Reset();
  lock_.Release();
}

BusResult TtyLine::Open(const LineSettings& asked) {
  Close();
  const LineSettings settings = OpeningSettings(options_, asked);
  if (const BusResult check = CheckSettings(settings); check != bus_result::kOk) return check;
  fd_ = OpenDevice(settings);
  if (!fd_.Valid()) return bus_result::kOpenFailed;
  settings_ = settings;
  programmed_ = true;
  open_ = true;
  return bus_result::kOk;
}

BusResult TtyLine::Configure(const LineSettings& asked) {
  if (!open_) return bus_result::kNotOpen;
  const LineSettings settings = ChangedSettings(options_, asked);
  if (const BusResult check = CheckSettings(settings); check != bus_result::kOk) return check;
  // The device keeps its settings from one exchange to the next: programming the same ones
  // again costs three system calls a request and changes nothing.
  if (fd_.Valid() && programmed_ && SameSettings(settings, settings_)) return bus_result::kOk;
  BusResult result = bus_result::kOk;
  if (fd_.Valid()) {
    const int error = ApplySettings(fd_.Get(), settings);
    if (error != 0 && !Vanished(error)) {
      programmed_ = false;  // the device may have taken part of the refused change
      return error == EINVAL ? bus_result::kBadSpeed : bus_result::kBadLineSettings;
    }
    if (error != 0) {
      DropDevice();  // the re-open applies the new settings
      result = bus_result::kDeviceGone;
    }
  }
  settings_ = settings;
  programmed_ = true;  // or, with the device gone, its re-open applies them
  return result;
}

void TtyLine::Close() {
  // A UART's close waits for queued output to drain, which takes long at low speeds.
  if (fd_.Valid()) ::tcflush(fd_.Get(), TCOFLUSH);
  DropDevice();
  open_ = false;
}

LineReply TtyLine::Exchange(std::string_view frame, std::uint16_t timeoutMs, int stopFd) {
  if (!open_) return {bus_result::kNotOpen, {}};
  const WaitLimit limit{SteadyClock::now() + std::chrono::milliseconds(timeoutMs), stopFd};
  if (!fd_.Valid()) fd_ = OpenDevice(settings_);
  if (!fd_.Valid()) return {bus_result::kDeviceGone, {}};

  LineReply reply;
  // Stale input is an answer that came too late for an earlier exchange.
  if (::tcflush(fd_.Get(), TCIFLUSH) != 0 && Vanished(errno)) {
    reply.result = bus_result::kDeviceGone;
  } else {
    reply.result = WriteAll(fd_.Get(), frame, limit);
    if (reply.result == bus_result::kOk) reply = ReadLine(fd_.Get(), limit);
  }
  if (reply.result == bus_result::kDeviceGone) DropDevice();
  return reply;
}

}  // namespace vask::tty
