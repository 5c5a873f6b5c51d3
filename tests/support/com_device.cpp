// Devices on COM ports under Wine: tests/windows/com_bridge.py, which runs the test program,
// maps each port to a pseudo-terminal and relays its far end over a loopback connection, named
// in VASK_COM_BRIDGE. The frames are the bridge's (see there).
#include <winsock2.h>
#include <ws2tcpip.h>

#include <array>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>

#include "tests/support/played_device.h"
#include "tests/support/test_platform.h"

namespace vask::test {
namespace {

constexpr auto kPatience = std::chrono::seconds(10);  // only a broken bridge waits this long

// The bridge's address from VASK_COM_BRIDGE, "127.0.0.1:PORT".
sockaddr_in BridgeAddress() {
  const char* text = std::getenv("VASK_COM_BRIDGE");
  const std::string address = text != nullptr ? text : "";
  const std::size_t colon = address.find(':');
  if (colon == std::string::npos) {
    throw std::runtime_error("no COM bridge: run the test through tests/windows/com_bridge.py");
  }
  sockaddr_in bridge{};
  bridge.sin_family = AF_INET;
  bridge.sin_port = ::htons(static_cast<u_short>(std::stoi(address.substr(colon + 1))));
  ::inet_pton(AF_INET, address.substr(0, colon).c_str(), &bridge.sin_addr);
  return bridge;
}

bool ReceiveExactly(SOCKET s, char* into, std::size_t count) {
  while (count > 0) {
    const int n = ::recv(s, into, static_cast<int>(count), 0);
    if (n <= 0) return false;
    into += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

std::uint32_t BigEndian(const std::array<char, 4>& bytes) {
  std::uint32_t value = 0;
  for (const char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
  return value;
}

std::array<char, 4> BigEndianOf(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

class BridgeWire final : public DeviceWire {
 public:
  // Asks the bridge for the port named name, or a new one when name is empty; name is the
  // port's then.
  explicit BridgeWire(std::string& name) {
    StartSockets();
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const sockaddr_in bridge = BridgeAddress();
    if (socket_ == INVALID_SOCKET ||
        ::connect(socket_, reinterpret_cast<const sockaddr*>(&bridge), sizeof bridge) != 0) {
      throw std::runtime_error("the COM bridge cannot be reached");
    }
    const std::string request = name.empty() ? "open\n" : "open " + name + "\n";
    SendAll(request);
    std::string answer;
    for (char c = 0; c != '\n';) {
      if (!ReceiveExactly(socket_, &c, 1)) throw std::runtime_error("the COM bridge went away");
      answer += c;
    }
    if (!answer.starts_with("ready ")) throw std::runtime_error("the COM bridge refused");
    name = answer.substr(6, answer.size() - 7);
  }
  ~BridgeWire() override { ::closesocket(socket_); }

  std::optional<Chunk> Read() override {
    for (;;) {
      char kind = 0;
      if (!ReceiveExactly(socket_, &kind, 1) || kind == 'G') return std::nullopt;
      if (kind == 'A') {
        Acknowledged();
        continue;
      }
      std::array<char, 4> baud{};
      std::array<char, 4> length{};
      if (!ReceiveExactly(socket_, baud.data(), 4) || !ReceiveExactly(socket_, length.data(), 4)) {
        return std::nullopt;
      }
      std::string bytes(BigEndian(length), '\0');
      if (!ReceiveExactly(socket_, bytes.data(), bytes.size())) return std::nullopt;
      return Chunk{std::move(bytes), BigEndian(baud)};
    }
  }

  void Write(std::string_view bytes) override { SendFrame('W', bytes); }

  void WriteDelivered(std::string_view bytes) override {
    std::unique_lock lock(mutex_);
    const int awaited = acknowledged_ + 1;
    lock.unlock();
    SendFrame('D', bytes);
    lock.lock();
    changed_.wait_for(lock, kPatience, [&] { return acknowledged_ >= awaited || stopped_; });
  }

  bool Pause(int ms) override {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopped_; });
  }

  // The bridge closes the port and answers "gone", which ends Read: the port is gone by the
  // time the device's thread has ended.
  void Stop() override {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
    SendAll("V");
  }

 private:
  void Acknowledged() {
    {
      std::lock_guard lock(mutex_);
      ++acknowledged_;
    }
    changed_.notify_all();
  }

  void SendFrame(char kind, std::string_view bytes) {
    const std::array<char, 4> length = BigEndianOf(static_cast<std::uint32_t>(bytes.size()));
    SendAll(std::string(1, kind) + std::string(length.data(), length.size()) + std::string(bytes));
  }

  // Whole frames, one writer at a time: the device's thread and the test's both write.
  void SendAll(std::string_view bytes) {
    std::lock_guard lock(sendMutex_);
    while (!bytes.empty()) {
      const int n = ::send(socket_, bytes.data(), static_cast<int>(bytes.size()), 0);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  SOCKET socket_ = INVALID_SOCKET;
  std::mutex sendMutex_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int acknowledged_ = 0;
  bool stopped_ = false;
};

class ComDevice final : public PlayedDevice {
 public:
  explicit ComDevice(DeviceSpec spec)
      : PlayedDevice([this] { return std::make_unique<BridgeWire>(name_); }, std::move(spec)) {
    Start();
  }
  ~ComDevice() override { Stop(); }

  std::string Name() const override { return name_; }

 private:
  std::string name_;  // the bridge's COM port, the same again after each Return
};

}  // namespace

// The folder and the name are the POSIX device's: a COM port has only its number.
std::unique_ptr<PlayedDevice> PlayDevice(const std::filesystem::path&, const std::string&,
                                         DeviceSpec spec) {
  return std::make_unique<ComDevice>(std::move(spec));
}

}  // namespace vask::test
