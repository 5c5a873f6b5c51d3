#include "tests/support/loopback_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>

namespace vask::test {
namespace {

sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(kLoopbackAddress);
  return address;
}

bool PortFree(int port) {
  const UniqueFd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in address = LoopbackAddress(port);
  return ::bind(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

constexpr int kPortsPerBlock = 4;
constexpr int kFirstBlock = 250;  // offset 1000
constexpr int kLastBlock = 5000;  // offset 20000: ports up to 30003

// Keeps a block for this process until it ends, so that no test running beside it takes the
// same block between its probe and its bind: a lock on the block's byte of a file shared by
// every test process, which the system drops when the process ends however it ends. Record
// locks never conflict within one process, so the process also keeps a list of its own.
bool ReserveBlock(int block) {
  static std::mutex mutex;
  static std::set<int> mine;
  static const UniqueFd shared(
      ::open((std::filesystem::temp_directory_path() / "vask-test-ports.lock").c_str(),
             O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  const std::lock_guard lock(mutex);
  if (mine.contains(block)) return false;
  if (shared.Get() >= 0) {
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = block;
    range.l_len = 1;
    if (::fcntl(shared.Get(), F_SETLK, &range) != 0) return false;
  }
  mine.insert(block);
  return true;
}

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  return std::max(
      0, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
}

// One read after a wait: the bytes, or false when the peer closed or nothing came in time.
bool ReadSome(int fd, std::chrono::steady_clock::time_point deadline, std::string& into) {
  if (!WaitForReadable(fd, RemainingMs(deadline))) return false;
  std::array<char, 4096> buffer{};
  const long n = ::recv(fd, buffer.data(), buffer.size(), 0);
  if (n <= 0) return false;
  into.append(buffer.data(), static_cast<std::size_t>(n));
  return true;
}

}  // namespace

int FreePortOffset() {
  // Whole blocks of four ports (10000 to 10003 moved by the offset, 10001 for FreeLoopbackPort),
  // so that two offsets never share a port, and below the ephemeral range, so that no client
  // connection takes one of them meanwhile.
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> blocks(kFirstBlock, kLastBlock);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int offset = kPortsPerBlock * blocks(random);
    // The probe binds without SO_REUSEADDR, so it also skips ports where an earlier test's
    // connections still linger in TIME_WAIT.
    if (ReserveBlock(offset / kPortsPerBlock) && PortFree(10000 + offset) &&
        PortFree(10001 + offset) && PortFree(10002 + offset) && PortFree(10003 + offset)) {
      return offset;
    }
  }
  throw std::runtime_error("no free port offset");
}

int FreeLoopbackPort() {
  return 10001 + FreePortOffset();
}

UniqueFd ConnectLoopback(int port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in address = LoopbackAddress(port);
  if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("connect to port " + std::to_string(port) + " failed");
  }
  return fd;
}

UniqueFd ListenLoopback(int port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in address = LoopbackAddress(port);
  if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd.Get(), 1) != 0) {
    throw std::runtime_error("cannot listen on port " + std::to_string(port));
  }
  return fd;
}

void SendText(int fd, std::string_view text) {
  if (::send(fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<long>(text.size())) {
    throw std::runtime_error("send failed");
  }
}

bool WaitForReadable(SocketHandle fd, int timeoutMs) {
  pollfd p{static_cast<int>(fd), POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) > 0;
}

std::string ReadReply(int fd, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string received;
  while (received.find('\r') == std::string::npos && ReadSome(fd, deadline, received)) {
  }
  return received;
}

bool WaitForPeerClose(int fd, std::string* received, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string bytes;
  while (ReadSome(fd, deadline, bytes)) {
  }
  if (received != nullptr) *received = bytes;
  if (!WaitForReadable(fd, 0)) return false;  // timed out: nothing more and no close
  std::array<char, 1> probe{};
  const long n = ::recv(fd, probe.data(), probe.size(), MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

}  // namespace vask::test
