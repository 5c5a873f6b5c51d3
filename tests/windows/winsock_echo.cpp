// Serves one client on 127.0.0.1:<port> through Winsock: reads up to a CR and sends the line
// back after "echo ", then ends. wine_peer.py starts it, waits for its listening line and
// connects from the Linux side.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kWaitMs = 10000;  // only a broken peer takes this long

struct Winsock {
  Winsock() { started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0; }
  ~Winsock() {
    if (started) ::WSACleanup();
  }
  WSADATA data{};
  bool started = false;
};

struct Socket {
  explicit Socket(SOCKET s) : handle(s) {}
  ~Socket() {
    if (handle != INVALID_SOCKET) ::closesocket(handle);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  SOCKET handle;
};

int Fail(const char* step) {
  std::fprintf(stderr, "winsock_echo: %s failed: error %d\n", step, ::WSAGetLastError());
  return 1;
}

bool WaitReadable(SOCKET s) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(s, &readable);
  timeval limit{kWaitMs / 1000, 0};
  return ::select(0, &readable, nullptr, nullptr, &limit) == 1;
}

// Reads until a CR has arrived or the peer stops sending.
std::string ReadLine(SOCKET s) {
  std::string line;
  char buffer[256];
  while (line.find('\r') == std::string::npos && WaitReadable(s)) {
    const int n = ::recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  return line;
}

int Serve(SOCKET listener) {
  if (!WaitReadable(listener)) return Fail("waiting for the client");
  const Socket client(::accept(listener, nullptr, nullptr));
  if (client.handle == INVALID_SOCKET) return Fail("accept");
  const std::string reply = "echo " + ReadLine(client.handle);
  if (::send(client.handle, reply.data(), static_cast<int>(reply.size()), 0) !=
      static_cast<int>(reply.size())) {
    return Fail("send");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: winsock_echo PORT\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const Winsock winsock;
  if (!winsock.started) return Fail("WSAStartup");
  const Socket listener(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = ::htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  if (::bind(listener.handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return Fail("bind");
  }
  if (::listen(listener.handle, 1) != 0) return Fail("listen");
  std::printf("listening on 127.0.0.1:%d\n", port);
  std::fflush(stdout);
  return Serve(listener.handle);
}
