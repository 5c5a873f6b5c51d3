#include "tests/support/pty_device.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace vask::test {
namespace {

constexpr auto kPatience = std::chrono::seconds(10);  // only a broken backend waits this long

std::string Checksum(std::string_view text, int offset = 0) {
  int sum = offset;
  for (const char c : text) sum += static_cast<unsigned char>(c);
  std::array<char, 3> hex{};
  std::snprintf(hex.data(), hex.size(), "%02X", sum & 0xFF);
  return hex.data();
}

speed_t SpeedConstant(std::uint32_t baud) {
  switch (baud) {
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      throw std::invalid_argument("no speed constant for the test device");
  }
}

}  // namespace

PtyDevice::PtyDevice(std::filesystem::path link, DeviceSpec spec)
    : link_(std::move(link)), spec_(std::move(spec)) {
  Start();
}

PtyDevice::~PtyDevice() {
  Stop();
}

void PtyDevice::Start() {
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  master_.Reset(master);
  slave_.Reset(slave);
  // openpty() leaves both open across exec: a gateway started meanwhile would hold the master
  // and the device could never vanish.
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
  thread_ = std::thread([this] { Serve(); });
}

void PtyDevice::Stop() {
  if (!thread_.joinable()) return;
  const char stop = 's';
  if (::write(stopWrite_.Get(), &stop, 1) != 1) std::abort();  // the thread would never end
  thread_.join();
  master_.Reset();
  slave_.Reset();
  stopRead_.Reset();
  stopWrite_.Reset();
}

void PtyDevice::Vanish() {
  Stop();
  // As an unplugged adapter's node goes: a link left to the freed /dev/pts number would reach
  // the next pseudo-terminal that any program opens.
  std::filesystem::remove(link_);
}
void PtyDevice::Return() {
  Start();
}

void PtyDevice::Serve() {
  std::string pending;
  std::array<char, 256> chunk{};
  for (;;) {
    std::array<pollfd, 2> fds{{{master_.Get(), POLLIN, 0}, {stopRead_.Get(), POLLIN, 0}}};
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0 || (fds[0].revents & POLLIN) == 0) return;
    const ssize_t n = ::read(master_.Get(), chunk.data(), chunk.size());
    if (n <= 0) return;
    pending.append(chunk.data(), static_cast<std::size_t>(n));
    for (std::size_t cr; (cr = pending.find('\r')) != std::string::npos;) {
      Handle(pending.substr(0, cr));
      pending.erase(0, cr + 1);
    }
  }
}

void PtyDevice::Handle(const std::string& line) {
  termios tio{};
  ::tcgetattr(master_.Get(), &tio);  // a pty master reports the slave's settings
  if (spec_.baud != 0 && ::cfgetospeed(&tio) != SpeedConstant(spec_.baud)) return;
  std::string command = line;
  if (spec_.checksum) {
    if (line.size() < 2 ||
        Checksum(line.substr(0, line.size() - 2)) != line.substr(line.size() - 2)) {
      return;
    }
    command.resize(line.size() - 2);
  }
  {
    std::lock_guard lock(mutex_);
    received_.push_back(command);
  }
  changed_.notify_all();
  const auto it = spec_.scripts.find(command);
  if (it == spec_.scripts.end()) return;
  const Script& script = it->second;
  const std::string reply = script.answer + (spec_.checksum ? Checksum(script.answer) : "");
  switch (script.act) {
    case Act::kAnswer:
      return Write(reply + "\r");
    case Act::kPieces:
      Write(reply.substr(0, reply.size() / 2));
      if (Pause(5)) Write(reply.substr(reply.size() / 2) + "\r");
      return;
    case Act::kSlow:
      if (Pause(kSlowMs)) Write(reply + "\r");
      return;
    case Act::kLate: {
      std::lock_guard lock(mutex_);
      held_ += reply + "\r";
      changed_.notify_all();
      return;
    }
    case Act::kSilent:
      return;
    case Act::kBadChecksum:
      return Write(script.answer + Checksum(script.answer, 1) + "\r");
    case Act::kNoCr:
      return Write(reply);
  }
}

bool PtyDevice::Pause(int ms) const {
  pollfd stop{stopRead_.Get(), POLLIN, 0};
  return ::poll(&stop, 1, ms) == 0;
}

void PtyDevice::Write(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_.Get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::vector<std::string> PtyDevice::Received(std::size_t count) const {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, kPatience, [&] { return received_.size() >= count; });
  return received_;
}

void PtyDevice::ReleaseLate() {
  std::string bytes;
  {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kPatience, [&] { return !held_.empty(); });
    bytes.swap(held_);
  }
  Write(bytes);
  pollfd arrived{slave_.Get(), POLLIN, 0};
  ::poll(&arrived, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count()));
}

}  // namespace vask::test
