#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <span>

#include "bus/tty/device_open.h"
#include "bus/tty/rs485.h"
#include "bus/tty/serial_device.h"
#include "bus/tty/tty_speed.h"
#include "bus/tty/uucp_lock.h"
#include "platform/posix_direct_calls.h"
#include "platform/posix_epoll_set.h"
#include "platform/result.h"

namespace vask::tty {
namespace {

// termios' constant for each of kLineSpeeds, in the same order.
constexpr std::array<speed_t, kLineSpeeds.size()> kTermiosSpeeds{
    B50,      B75,      B110,     B134,     B150,     B200,     B300,     B600,
    B1200,    B1800,    B2400,    B4800,    B9600,    B19200,   B38400,   B57600,
    B115200,  B230400,  B460800,  B500000,  B576000,  B921600,  B1000000, B1152000,
    B1500000, B2000000, B2500000, B3000000, B3500000, B4000000,
};

// errno values by which a tty says that its device has gone (USB adapter unplugged, pty master
// closed) rather than that one call failed.
bool Vanished(int error) {
  return error == EIO || error == ENXIO || error == ENODEV || error == EPIPE || error == EBADF;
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

// 0 or the errno of the failing call. The settings have passed CheckSettings.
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
  const speed_t speed = kTermiosSpeeds[LineSpeedIndex(settings.baud).value_or(0)];
  if (::cfsetspeed(&tio, speed) != 0) return EINVAL;
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) return errno;
  // tcsetattr succeeds when any part of the change was taken; a UART may refuse the speed.
  if (::tcgetattr(fd, &tio) != 0) return errno;
  return ::cfgetospeed(&tio) == speed ? 0 : EINVAL;
}

class TermiosDevice final : public SerialDevice {
 public:
  TermiosDevice(UniqueFd fd, UucpLock lock) : fd_(std::move(fd)), lock_(std::move(lock)) {}
  // Exclusive mode is the terminal's, not the descriptor's: it outlives a close while another
  // program holds the device open, so it is given back explicitly.
  ~TermiosDevice() override { ReleaseExclusive(fd_.Get()); }
  TermiosDevice(const TermiosDevice&) = delete;
  TermiosDevice& operator=(const TermiosDevice&) = delete;

  DeviceResult Apply(const LineSettings& settings) override {
    const int error = ApplySettings(fd_.Get(), settings);
    if (error == 0) return {};
    if (Vanished(error)) return {bus_result::kDeviceGone, ErrorText(error)};
    return {error == EINVAL ? bus_result::kBadSpeed : bus_result::kBadLineSettings,
            ErrorText(error)};
  }

  [[gnu::hot]] BusResult DiscardInput() override {
    const bool gone = ::tcflush(fd_.Get(), TCIFLUSH) != 0 && Vanished(errno);
    return gone ? bus_result::kDeviceGone : bus_result::kOk;
  }

  void DiscardOutput() override { ::tcflush(fd_.Get(), TCOFLUSH); }

  [[gnu::hot]] BusResult Write(std::string_view bytes, WaitLimit& limit) override {
    while (!bytes.empty()) {
      const long n = direct::Write(fd_.Get(), bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) {
        return Vanished(errno) ? bus_result::kDeviceGone : bus_result::kWriteFailed;
      }
      const BusResult ready = WaitFor(EPOLLOUT, limit);
      if (ready == bus_result::kNoReply) return bus_result::kWriteFailed;  // output never drained
      if (ready != bus_result::kOk) return ready;
    }
    return bus_result::kOk;
  }

  [[gnu::hot]] DeviceRead Read(std::span<char> buffer, WaitLimit& limit) override {
    for (;;) {
      const BusResult ready = WaitFor(EPOLLIN, limit);
      if (ready != bus_result::kOk) return {ready, 0};
      const long n = direct::Read(fd_.Get(), buffer.data(), buffer.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return {bus_result::kDeviceGone, 0};  // end of file on a tty is a hang-up
      return {bus_result::kOk, static_cast<std::size_t>(n)};
    }
  }

 private:
  // kOk when the device is ready for events, kNoReply at the deadline or on a stop request,
  // kDeviceGone on a hang-up. The set keeps the two registered from one wait to the next, and
  // is told so while they stay the same: it need not compare them with what it holds.
  [[gnu::hot]] BusResult WaitFor(std::uint32_t events, WaitLimit& limit) {
    // A stop signal without a descriptor is left out.
    const int stopFd = limit.stop != nullptr ? static_cast<int>(limit.stop->Handle()) : -1;
    const std::array<EpollSet::Entry, 2> wanted{{{fd_.Get(), events}, {stopFd, EPOLLIN}}};
    const bool asLast = wanted == lastWanted_;
    lastWanted_ = wanted;
    const std::span<const EpollSet::Entry> waited(wanted.data(), stopFd >= 0 ? 2 : 1);
    for (;;) {
      const int n = waits_.Wait(waited, happened_, NextWaitMs(limit), asLast);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return bus_result::kDeviceGone;
      if (n == 0) return bus_result::kNoReply;
      std::uint32_t device = 0;
      for (const EpollSet::Happened& h : std::span(happened_).first(static_cast<std::size_t>(n))) {
        if (h.fd == stopFd) return bus_result::kNoReply;
        device = h.events;
      }
      if ((device & events) != 0) return bus_result::kOk;
      return bus_result::kDeviceGone;  // EPOLLHUP or EPOLLERR alone
    }
  }

  UniqueFd fd_;
  UucpLock lock_;                                // held as long as the descriptor
  std::array<EpollSet::Entry, 2> lastWanted_{};  // what the last wait asked for
  std::array<EpollSet::Happened, 2> happened_;   // written by each wait before it is read
  EpollSet waits_;
};

}  // namespace

OpenedDevice OpenSerialDevice(const std::string& path, const LineOptions& options,
                              const LineSettings& settings, const std::filesystem::path& lockDir) {
  ExclusiveDevice exclusive = OpenExclusive(path, lockDir);
  OpenedDevice opened{nullptr, std::move(exclusive.why), exclusive.lockError};
  if (!exclusive.fd.Valid()) return opened;
  const int fd = exclusive.fd.Get();
  if (const int error = ApplySettings(fd, settings); error != 0) {
    opened.why = "the line settings are refused: " + ErrorText(error);
  } else if (options.rs485) {
    if (const int refused = ApplyRs485(fd, *options.rs485); refused != 0) {
      opened.why = "the driver refuses RS-485 mode: " + ErrorText(refused);
    }
  }
  if (!opened.why.empty()) {
    ReleaseExclusive(fd);
    return opened;
  }
  ::tcflush(fd, TCIOFLUSH);
  opened.device =
      std::make_unique<TermiosDevice>(std::move(exclusive.fd), std::move(exclusive.lock));
  return opened;
}

OpenedDevice ProbeSerialDevice(const std::string& path, const std::filesystem::path& lockDir) {
  ExclusiveDevice exclusive = OpenExclusive(path, lockDir);
  ReleaseExclusive(exclusive.fd.Get());
  return {nullptr, std::move(exclusive.why), exclusive.lockError};
}

// The lock file's name is the device's identity: links resolved.
std::string DeviceIdentity(const std::string& path) {
  return UucpLock::FileFor("/", path).string();
}

}  // namespace vask::tty
