/*
 * Opens, probes and waits on loopback TCP sockets for tests, and shares out blocks of ports
 * between test processes through a lock file. Connecting and listening throw when they fail, while
 * the probes answer with a bool. The sockets are close-on-exec, so a program started by a test
 * does not inherit them and hold a port or connection open.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/support/loopback_client.h"
#include "tests/support/loopback_socket.h"
#include "tests/support/test_platform.h"

namespace vask::test {
namespace {

sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(kLoopbackAddress);
  return address;
}

}  // namespace

// Binds and lets the probe close again on return, so the port is not reserved: another process may
// take it before the caller does.
bool LoopbackPortFree(int port) {
  const UniqueFd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in address = LoopbackAddress(port);
  return ::bind(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// A record lock, which the system drops when the process ends.
bool LockSharedByte(int block) {
  // Static, so the descriptor stays open as long as the process runs: closing any descriptor of
  // the file would drop all record locks the process has on it.
  static const UniqueFd shared(
      ::open((std::filesystem::temp_directory_path() / "vask-test-ports.lock").c_str(),
             O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  // Without the lock file every block counts as obtained, so the tests run without this
  // coordination.
  if (shared.Get() < 0) return true;
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  // Each block is one byte, so block 3 locks only byte 3 and leaves the others to other processes.
  // The byte need not exist in the file. Asking again in the same process succeeds, since record
  // locks conflict only between processes.
  range.l_start = block;
  range.l_len = 1;
  return ::fcntl(shared.Get(), F_SETLK, &range) == 0;
}

bool ClosedOrReset(SocketHandle fd) {
  std::array<char, 1> probe{};
  // Does not wait: an open connection without data gives EAGAIN and so false. Waiting data also
  // gives false, but loses one byte to the probe.
  const long n = ::recv(static_cast<int>(fd), probe.data(), probe.size(), MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

LoopbackSocket ConnectLoopback(int port, int receiveBuffer) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // Set before connecting, because TCP settles its window scaling during the handshake.
  if (receiveBuffer > 0) SetReceiveBuffer(fd.Get(), receiveBuffer);
  const sockaddr_in address = LoopbackAddress(port);
  if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("connect to port " + std::to_string(port) + " failed");
  }
  return fd;
}

LoopbackSocket ListenLoopback(int port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in address = LoopbackAddress(port);
  if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd.Get(), 1) != 0) {
    throw std::runtime_error("cannot listen on port " + std::to_string(port));
  }
  return fd;
}

bool WaitForReadable(SocketHandle fd, int timeoutMs) {
  pollfd p{static_cast<int>(fd), POLLIN, 0};
  // A hang-up or an error also counts as readable, as a read would then return at once; a timeout
  // or a failed poll gives false.
  return ::poll(&p, 1, timeoutMs) > 0;
}

}  // namespace vask::test
