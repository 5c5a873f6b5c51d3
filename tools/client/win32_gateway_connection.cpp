// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include "platform/win32_failure.h"
#include "tools/client/connection_sockets.h"

namespace vask::tools {
namespace {

// Winsock's calls take a SOCKET, while ClientSocket keeps its handle as a Value, so each use
// converts it here.
SOCKET Sock(const ClientSocket& socket) {
  return static_cast<SOCKET>(socket.Get());
}

Failure LastSocketFailure() {
  return Win32Failure(static_cast<unsigned long>(::WSAGetLastError()));
}

bool SetBlocking(SOCKET s, bool blocking) {
  u_long nonBlocking = blocking ? 0 : 1;
  return ::ioctlsocket(s, FIONBIO, &nonBlocking) == 0;
}

}  // namespace

void ClientSocketTraits::Close(Value s) {
  ::closesocket(static_cast<SOCKET>(s));
}

// WSAStartup runs once, when the first call initialises the static; later calls give that same
// outcome again, a failure included. It returns its error code directly, so WSAGetLastError is not
// asked here.
Result<void> StartSockets() {
  static const int started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (started != 0) return Win32Failure(static_cast<unsigned long>(started), "Winsock");
  return {};
}

Failure LookupFailure(int code) {
  return Win32Failure(static_cast<unsigned long>(code));
}

// The socket is non-blocking only while it connects, because a blocking connect could not be held
// to timeoutMs.
Result<ClientSocket> ConnectOne(const addrinfo& a, int timeoutMs) {
  ClientSocket socket(static_cast<ClientSocket::Value>(
      ::WSASocketW(a.ai_family, a.ai_socktype, a.ai_protocol, nullptr, 0,
                   WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT)));
  if (static_cast<SOCKET>(socket.Get()) == INVALID_SOCKET) return LastSocketFailure();
  if (!SetBlocking(Sock(socket), false)) return LastSocketFailure();
  // WSAEWOULDBLOCK means that the attempt is under way; another error ends it here.
  if (::connect(Sock(socket), a.ai_addr, static_cast<int>(a.ai_addrlen)) != 0 &&
      ::WSAGetLastError() != WSAEWOULDBLOCK) {
    return LastSocketFailure();
  }
  WSAPOLLFD p{Sock(socket), POLLWRNORM, 0};
  if (::WSAPoll(&p, 1, timeoutMs) <= 0) {
    return Failure{"no answer within " + std::to_string(timeoutMs) + " ms"};
  }
  // The poll only tells that the attempt has ended; SO_ERROR tells how, with 0 for a connection
  // made.
  int failure = 0;
  int size = sizeof failure;
  ::getsockopt(Sock(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&failure), &size);
  if (failure != 0) return Win32Failure(static_cast<unsigned long>(failure));
  // Blocking again, so that SendSome and ReceiveSome wait rather than fail with WSAEWOULDBLOCK.
  SetBlocking(Sock(socket), true);
  return socket;
}

long SendSome(const ClientSocket& socket, std::string_view bytes) {
  return ::send(Sock(socket), bytes.data(), static_cast<int>(bytes.size()), 0);
}

// Also true once the peer has closed, as WSAPoll counts a hang-up as an event; ReceiveSome then
// returns without waiting.
bool WaitReadable(const ClientSocket& socket, int timeoutMs) {
  WSAPOLLFD p{Sock(socket), POLLRDNORM, 0};
  return ::WSAPoll(&p, 1, timeoutMs) > 0;
}

long ReceiveSome(const ClientSocket& socket, std::span<char> buffer) {
  return ::recv(Sock(socket), buffer.data(), static_cast<int>(buffer.size()), 0);
}

}  // namespace vask::tools
