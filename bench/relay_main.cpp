// vask-bench-relay PORT DEVICE: the floor of the pass-through, a minimal correct relay of our
// own. One client at a time on 127.0.0.1:PORT, one poll loop; each CR-ended line is the
// pass-through frame (":", speed, option, reserved, timeout in hexadecimal ms, command), whose
// command goes to DEVICE after the stale input is flushed, and whose answer up to its CR goes
// back with a CR. No timeout answer, no speed change: only what the benchmark's requests need.
// Prints "ready" once it listens.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kCommandStart = 11;  // after ":", speed, option, reserved, timeout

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

int HexField(std::string_view line, std::size_t at, std::size_t width) {
  if (line.size() < at + width) return 0;
  return static_cast<int>(std::strtol(std::string(line.substr(at, width)).c_str(), nullptr, 16));
}

// The device's answer up to its CR, or empty when none came within timeoutMs.
std::string Ask(int device, std::string_view command, int timeoutMs) {
  ::tcflush(device, TCIFLUSH);  // a late answer to an earlier command must not pass for this one
  std::string out(command);
  out += '\r';
  if (::write(device, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return {};
  std::string answer;
  char chunk[256];
  pollfd p{device, POLLIN, 0};
  while (::poll(&p, 1, timeoutMs) > 0) {
    const ssize_t n = ::read(device, chunk, sizeof chunk);
    if (n <= 0) return {};
    answer.append(chunk, static_cast<std::size_t>(n));
    if (const std::size_t cr = answer.find('\r'); cr != std::string::npos) {
      answer.resize(cr + 1);
      return answer;
    }
  }
  return {};
}

void Serve(int client, int device) {
  std::string pending;
  char chunk[1024];
  for (;;) {
    const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
    if (n <= 0) return;
    pending.append(chunk, static_cast<std::size_t>(n));
    for (std::size_t cr; (cr = pending.find('\r')) != std::string::npos; pending.erase(0, cr + 1)) {
      const std::string_view line(pending.data(), cr);
      if (line.size() <= kCommandStart || line.front() != ':') continue;
      const std::string answer = Ask(device, line.substr(kCommandStart), HexField(line, 7, 4));
      if (!answer.empty()) ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vask-bench-relay PORT DEVICE\n");
    return 2;
  }
  const int listener = Listen(std::atoi(argv[1]));
  const int device = OpenDevice(argv[2]);
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    const int client = ::accept(listener, nullptr, nullptr);
    if (client < 0) continue;
    Serve(client, device);
    ::close(client);
  }
}
