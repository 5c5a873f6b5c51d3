// vask-bench-relay [--gateway-waits] PORT DEVICE: the floor of the pass-through, a minimal
// correct relay of our own. One client at a time on 127.0.0.1:PORT, one poll loop; each
// CR-ended line is the pass-through frame (":", speed, option, reserved, timeout in hexadecimal
// ms, command), whose command goes to DEVICE after the stale input is flushed, and whose answer
// up to its CR goes back with a CR. No timeout answer, no speed change: only what the
// benchmark's requests need. Prints "ready" once it listens.
//
// --gateway-waits gives the same loop the waits that the gateway's design asks for and nothing
// of its code: three more threads that only sleep (a process with a worker per COM port, the
// writer of standard error and a main thread waiting for signals), the client's receive
// limited to 20 ms and the client kept in an epoll set (the worker's pass waits on its clients
// and listeners), and the device waited on in an epoll set beside an eventfd (a stop reaches an
// exchange). What the gateway costs beyond this relay is its own code.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

namespace {

constexpr std::size_t kCommandStart = 11;  // after ":", speed, option, reserved, timeout

// The calls of a request go to the kernel directly: in a process with threads the C library's
// wrappers add a cancellation mark around each, which the gateway leaves out as well. Alone
// in its process, a wrapper makes the same call.
long Recv(int fd, char* buffer, std::size_t size) {
  return ::syscall(SYS_recvfrom, fd, buffer, size, 0, nullptr, nullptr);
}
long Send(int fd, const char* bytes, std::size_t size) {
  return ::syscall(SYS_sendto, fd, bytes, size, MSG_NOSIGNAL, nullptr, 0);
}
long Read(int fd, char* buffer, std::size_t size) {
  return ::syscall(SYS_read, fd, buffer, size);
}
long Write(int fd, const char* bytes, std::size_t size) {
  return ::syscall(SYS_write, fd, bytes, size);
}

struct Waits {
  bool gatewayLike = false;
  int deviceSet = -1;  // epoll set of the device and an eventfd that nothing signals
  int clientSet = -1;  // epoll set that holds the client, never waited on here
};

int Listen(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s, 1) != 0) {
    std::perror("listen");
    std::exit(1);
  }
  return s;
}

int OpenDevice(const char* path) {
  const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    std::perror(path);
    std::exit(1);
  }
  termios tio{};
  ::tcgetattr(fd, &tio);
  ::cfmakeraw(&tio);
  ::cfsetspeed(&tio, B115200);
  ::tcsetattr(fd, TCSANOW, &tio);
  return fd;
}

Waits GatewayWaits(int device) {
  Waits waits{true, ::epoll_create1(0), ::epoll_create1(0)};
  epoll_event deviceEvent{EPOLLIN, {.fd = device}};
  ::epoll_ctl(waits.deviceSet, EPOLL_CTL_ADD, device, &deviceEvent);
  const int stop = ::eventfd(0, 0);
  epoll_event stopEvent{EPOLLIN, {.fd = stop}};
  ::epoll_ctl(waits.deviceSet, EPOLL_CTL_ADD, stop, &stopEvent);
  const auto sleepForever = [] {
    for (;;) ::pause();
  };
  for (int i = 0; i < 3; ++i) std::thread(sleepForever).detach();
  return waits;
}

bool DeviceReadable(int device, int timeoutMs, const Waits& waits) {
  if (waits.gatewayLike) {
    epoll_event events[2];
    return ::syscall(SYS_epoll_pwait, waits.deviceSet, events, 2, timeoutMs, nullptr, _NSIG / 8) >
           0;
  }
  pollfd p{device, POLLIN, 0};
  return ::syscall(SYS_poll, &p, 1, timeoutMs) > 0;
}

int HexField(std::string_view line, std::size_t at, std::size_t width) {
  if (line.size() < at + width) return 0;
  return static_cast<int>(std::strtol(std::string(line.substr(at, width)).c_str(), nullptr, 16));
}

// The device's answer up to its CR, or empty when none came within timeoutMs.
std::string Ask(int device, std::string_view command, int timeoutMs, const Waits& waits) {
  ::tcflush(device, TCIFLUSH);  // a late answer to an earlier command must not pass for this one
  std::string out(command);
  out += '\r';
  if (Write(device, out.data(), out.size()) != static_cast<long>(out.size())) return {};
  std::string answer;
  char chunk[256];
  while (DeviceReadable(device, timeoutMs, waits)) {
    const long n = Read(device, chunk, sizeof chunk);
    if (n <= 0) return {};
    answer.append(chunk, static_cast<std::size_t>(n));
    if (const std::size_t cr = answer.find('\r'); cr != std::string::npos) {
      answer.resize(cr + 1);
      return answer;
    }
  }
  return {};
}

void Serve(int client, int device, const Waits& waits) {
  if (waits.gatewayLike) {
    const timeval limit{0, 20000};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    epoll_event e{EPOLLIN, {.fd = client}};
    ::epoll_ctl(waits.clientSet, EPOLL_CTL_ADD, client, &e);
  }
  std::string pending;
  char chunk[1024];
  for (;;) {
    const long n = Recv(client, chunk, sizeof chunk);
    if (n < 0 && errno == EAGAIN) continue;  // the receive limit ran out
    if (n <= 0) break;
    pending.append(chunk, static_cast<std::size_t>(n));
    for (std::size_t cr; (cr = pending.find('\r')) != std::string::npos; pending.erase(0, cr + 1)) {
      const std::string_view line(pending.data(), cr);
      if (line.size() <= kCommandStart || line.front() != ':') continue;
      const std::string answer =
          Ask(device, line.substr(kCommandStart), HexField(line, 7, 4), waits);
      if (!answer.empty()) Send(client, answer.data(), answer.size());
    }
  }
  if (waits.gatewayLike) ::epoll_ctl(waits.clientSet, EPOLL_CTL_DEL, client, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  const bool gatewayWaits = argc == 4 && std::strcmp(argv[1], "--gateway-waits") == 0;
  if (argc != 3 && !gatewayWaits) {
    std::fprintf(stderr, "usage: vask-bench-relay [--gateway-waits] PORT DEVICE\n");
    return 2;
  }
  const int listener = Listen(std::atoi(argv[argc - 2]));
  const int device = OpenDevice(argv[argc - 1]);
  const Waits waits = gatewayWaits ? GatewayWaits(device) : Waits{};
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    const int client = ::accept(listener, nullptr, nullptr);
    if (client < 0) continue;
    Serve(client, device, waits);
    ::close(client);
  }
}
