#include "tests/support/loopback_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <random>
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
  // Below the ephemeral range, so that no client connection takes one of them meanwhile.
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> offsets(1000, 20000);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int offset = offsets(random);
    if (PortFree(10000 + offset) && PortFree(10002 + offset) && PortFree(10003 + offset)) {
      return offset;
    }
  }
  throw std::runtime_error("no free port offset");
}

int FreeLoopbackPort() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    // 10001 beside a free offset's service ports: no gateway of another test binds it.
    const int port = 10001 + FreePortOffset();
    if (PortFree(port)) return port;
  }
  throw std::runtime_error("no free port");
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

bool WaitForReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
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
