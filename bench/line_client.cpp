/*
 * Exchanges CR-terminated lines with a TCP port on loopback or a serial device, and provides an
 * echo server as a counterpart. Tcp and Tty return a client that may be invalid, so callers check
 * Valid first. Send writes one line; ReadLine collects bytes in pending_ until a CR is there, and
 * what follows the CR waits for the next call.
 */
#include "line_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>

#include <array>
#include <cstdio>

namespace vask::bench {
namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

sockaddr_in LoopbackAddress(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(kLoopback);
  return address;
}

// Without this, a small write could be held back until earlier data is acknowledged, and that wait
// would be measured as latency.
void NoDelay(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Raw at 115200 bit/s; a read returns as soon as one byte is there.
bool MakeRaw(int fd) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return false;
  ::cfmakeraw(&tio);
  // CLOCAL ignores the modem control lines, so a missing carrier does not end the reads; CREAD
  // enables the receiver.
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  ::cfsetspeed(&tio, B115200);
  // The flush drops bytes left from earlier use of the device, which would otherwise be read as
  // the reply to the first request.
  return ::tcsetattr(fd, TCSANOW, &tio) == 0 && ::tcflush(fd, TCIOFLUSH) == 0;
}

void EchoOne(int fd) {
  std::array<char, 2048> buffer{};
  for (;;) {
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n <= 0) return;
    if (::send(fd, buffer.data(), static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) return;
  }
}

}  // namespace

LineClient LineClient::Tcp(std::uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in address = LoopbackAddress(port);
  if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return LineClient(UniqueFd());
  }
  NoDelay(fd.Get());
  return LineClient(std::move(fd));
}

LineClient LineClient::Tty(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!fd.Valid() || !MakeRaw(fd.Get())) return LineClient(UniqueFd());
  return LineClient(std::move(fd));
}

void LineClient::CloseAndWait() {
  ::shutdown(fd_.Get(), SHUT_WR);
  std::string ignored;
  // Ends on the peer's close, on a failure, or when a wait for data runs out after ReadLine's
  // default 5 seconds.
  while (ReadLine(ignored)) {
  }
  fd_.Reset();
}

bool LineClient::Send(std::string_view request) const {
  std::array<char, 1024> line{};
  // The CR needs a place too: 1023 characters is the longest request that fits.
  if (request.size() + 1 > line.size()) return false;
  request.copy(line.data(), request.size());
  line[request.size()] = '\r';
  const std::size_t length = request.size() + 1;
  // A partial write counts as failure; the rest is not sent later.
  return ::write(fd_.Get(), line.data(), length) == static_cast<ssize_t>(length);
}

bool LineClient::ReadLine(std::string& reply, int timeoutMs) {
  std::array<char, 1024> chunk{};
  for (;;) {
    // Looked for before polling, since one read can bring several lines: "a\rb\r" gives "a" now
    // and "b" on the next call without touching the descriptor.
    if (const std::size_t cr = pending_.find('\r'); cr != std::string::npos) {
      reply.assign(pending_, 0, cr);
      pending_.erase(0, cr + 1);
      return true;
    }
    pollfd entry{fd_.Get(), POLLIN, 0};
    // The timeout covers one wait, not the line: a reply that comes in pieces can take longer in
    // total.
    if (::poll(&entry, 1, timeoutMs) != 1) return false;
    const ssize_t n = ::read(fd_.Get(), chunk.data(), chunk.size());
    if (n <= 0) return false;
    pending_.append(chunk.data(), static_cast<std::size_t>(n));
  }
}

int RunEchoServer(std::uint16_t port) {
  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int on = 1;
  ::setsockopt(listener.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in address = LoopbackAddress(port);
  if (::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.Get(), 8) != 0) {
    std::perror("echo server");
    return 1;
  }
  // Printed once the socket listens, so whoever waits for it can connect; flushed because output
  // to a pipe is buffered.
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    UniqueFd client(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.Valid()) continue;
    NoDelay(client.Get());
    // Serves this client until it closes or fails; later ones wait in the listen queue.
    EchoOne(client.Get());
  }
}

}  // namespace vask::bench
