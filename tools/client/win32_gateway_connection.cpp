// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include <array>
#include <memory>

#include "platform/win32_failure.h"
#include "tools/client/gateway_connection.h"

namespace vask::tools {
namespace {

SOCKET Sock(const ClientSocket& socket) {
  return static_cast<SOCKET>(socket.Get());
}

Failure LastSocketFailure() {
  return Win32Failure(static_cast<unsigned long>(::WSAGetLastError()));
}

// Winsock for the client's whole run.
Result<void> StartWinsock() {
  static const int started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (started != 0) return Win32Failure(static_cast<unsigned long>(started), "Winsock");
  return {};
}

bool SetBlocking(SOCKET s, bool blocking) {
  u_long nonBlocking = blocking ? 0 : 1;
  return ::ioctlsocket(s, FIONBIO, &nonBlocking) == 0;
}

// A non-blocking connect bounded by timeoutMs; the socket is blocking again afterwards.
Result<ClientSocket> ConnectOne(const addrinfo& a, int timeoutMs) {
  ClientSocket socket(static_cast<ClientSocket::Value>(
      ::WSASocketW(a.ai_family, a.ai_socktype, a.ai_protocol, nullptr, 0,
                   WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT)));
  if (static_cast<SOCKET>(socket.Get()) == INVALID_SOCKET) return LastSocketFailure();
  if (!SetBlocking(Sock(socket), false)) return LastSocketFailure();
  if (::connect(Sock(socket), a.ai_addr, static_cast<int>(a.ai_addrlen)) != 0 &&
      ::WSAGetLastError() != WSAEWOULDBLOCK) {
    return LastSocketFailure();
  }
  WSAPOLLFD p{Sock(socket), POLLWRNORM, 0};
  if (::WSAPoll(&p, 1, timeoutMs) <= 0) {
    return Failure{"no answer within " + std::to_string(timeoutMs) + " ms"};
  }
  int failure = 0;
  int size = sizeof failure;
  ::getsockopt(Sock(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&failure), &size);
  if (failure != 0) return Win32Failure(static_cast<unsigned long>(failure));
  SetBlocking(Sock(socket), true);
  return socket;
}

}  // namespace

void ClientSocketTraits::Close(Value s) {
  ::closesocket(static_cast<SOCKET>(s));
}

Result<GatewayConnection> GatewayConnection::Open(const std::string& host, int port,
                                                  int timeoutMs) {
  if (const Result<void> started = StartWinsock(); !started) return started.Why();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int failed =
          ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found)) {
    return Win32Failure(static_cast<unsigned long>(failed));
  }
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
  Result<ClientSocket> socket = Failure{"no address to connect to"};
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    socket = ConnectOne(*a, timeoutMs);
    if (socket) return GatewayConnection(std::move(*socket));
  }
  return socket.Why();  // the last address's reason
}

bool GatewayConnection::Send(std::string_view line) {
  std::string bytes(line);
  bytes += '\r';
  for (std::size_t sent = 0; sent < bytes.size() && !closed_;) {
    const int n =
        ::send(Sock(socket_), bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
    if (n <= 0) closed_ = true;
    if (n > 0) sent += static_cast<std::size_t>(n);
  }
  return !closed_;
}

bool GatewayConnection::ReadMore(int timeoutMs) {
  WSAPOLLFD p{Sock(socket_), POLLRDNORM, 0};
  if (::WSAPoll(&p, 1, timeoutMs) <= 0) return false;
  std::array<char, 1024> buffer{};
  const int n = ::recv(Sock(socket_), buffer.data(), static_cast<int>(buffer.size()), 0);
  if (n <= 0) {
    closed_ = true;  // the gateway closed, or the connection broke
    return false;
  }
  pending_.append(buffer.data(), static_cast<std::size_t>(n));
  return true;
}

}  // namespace vask::tools
