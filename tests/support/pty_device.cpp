#include "tests/support/pty_device.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "platform/unique_fd.h"

namespace vask::test {
namespace {

constexpr int kPatienceMs = 10000;  // only a broken backend waits this long

std::uint32_t BaudOf(speed_t speed) {
  constexpr std::array<std::pair<speed_t, std::uint32_t>, 4> kKnown{
      {{B9600, 9600}, {B19200, 19200}, {B57600, 57600}, {B115200, 115200}}};
  for (const auto& [constant, baud] : kKnown) {
    if (constant == speed) return baud;
  }
  return 0;
}

}  // namespace

class PtyWire final : public DeviceWire {
 public:
  explicit PtyWire(const std::filesystem::path& link) : link_(link) {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty failed");
    }
    master_.Reset(master);
    slave_.Reset(slave);
    // openpty() leaves both open across exec: a gateway started meanwhile would hold the
    // master and the device could never vanish.
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    std::array<int, 2> stop{};
    if (::pipe2(stop.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    stopRead_.Reset(stop[0]);
    stopWrite_.Reset(stop[1]);
    // Repointed by a rename, so the link never dangles half-made.
    const std::filesystem::path fresh = link_.string() + ".new";
    std::filesystem::remove(fresh);
    std::filesystem::create_symlink(::ptsname(master), fresh);
    std::filesystem::rename(fresh, link_);
  }
  // As an unplugged adapter's node goes: a link left to the freed /dev/pts number would reach
  // the next pseudo-terminal that any program opens.
  ~PtyWire() override {
    std::error_code ignored;
    std::filesystem::remove(link_, ignored);
  }

  int Master() const { return master_.Get(); }

  std::optional<Chunk> Read() override {
    std::array<char, 256> chunk{};
    for (;;) {
      std::array<pollfd, 2> fds{{{master_.Get(), POLLIN, 0}, {stopRead_.Get(), POLLIN, 0}}};
      if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return std::nullopt;
      }
      if (fds[1].revents != 0 || (fds[0].revents & POLLIN) == 0) return std::nullopt;
      const ssize_t n = ::read(master_.Get(), chunk.data(), chunk.size());
      if (n <= 0) return std::nullopt;
      termios tio{};
      ::tcgetattr(master_.Get(), &tio);  // a pty master reports the slave's settings
      return Chunk{std::string(chunk.data(), static_cast<std::size_t>(n)),
                   BaudOf(::cfgetospeed(&tio))};
    }
  }

  void Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(master_.Get(), bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  void WriteDelivered(std::string_view bytes) override {
    Write(bytes);
    pollfd arrived{slave_.Get(), POLLIN, 0};
    ::poll(&arrived, 1, kPatienceMs);
  }

  bool Pause(int ms) override {
    pollfd stop{stopRead_.Get(), POLLIN, 0};
    return ::poll(&stop, 1, ms) == 0;
  }

  void Stop() override {
    const char stop = 's';
    if (::write(stopWrite_.Get(), &stop, 1) != 1) std::abort();  // the thread would never end
  }

 private:
  const std::filesystem::path link_;
  UniqueFd master_;
  UniqueFd slave_;  // kept open so that the master never sees a hang-up between exchanges
  UniqueFd stopRead_;
  UniqueFd stopWrite_;
};

PtyDevice::PtyDevice(std::filesystem::path link, DeviceSpec spec)
    : PlayedDevice([this] { return std::make_unique<PtyWire>(link_); }, std::move(spec)),
      link_(std::move(link)) {
  Start();
}

PtyDevice::~PtyDevice() {
  Stop();
}

int PtyDevice::Master() const {
  return static_cast<const PtyWire*>(Wire())->Master();
}

std::unique_ptr<PlayedDevice> PlayDevice(const std::filesystem::path& folder,
                                         const std::string& name, DeviceSpec spec) {
  return std::make_unique<PtyDevice>(folder / name, std::move(spec));
}

}  // namespace vask::test
