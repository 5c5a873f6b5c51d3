#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>

#include "tools/client/gateway_connection.h"

namespace vask::tools {
namespace {

int Fd(const ClientSocket& socket) {
  return static_cast<int>(socket.Get());
}

// A non-blocking connect bounded by timeoutMs; the socket is blocking again afterwards.
Result<ClientSocket> ConnectOne(const addrinfo& a, int timeoutMs) {
  ClientSocket fd(
      ::socket(a.ai_family, a.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a.ai_protocol));
  if (!fd.Valid()) return SystemFailure(errno);
  if (::connect(Fd(fd), a.ai_addr, a.ai_addrlen) != 0 && errno != EINPROGRESS) {
    return SystemFailure(errno);
  }
  pollfd p{Fd(fd), POLLOUT, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) {
    return Failure{"no answer within " + std::to_string(timeoutMs) + " ms"};
  }
  int failure = 0;
  socklen_t size = sizeof failure;
  ::getsockopt(Fd(fd), SOL_SOCKET, SO_ERROR, &failure, &size);
  if (failure != 0) return SystemFailure(failure);
  ::fcntl(Fd(fd), F_SETFL, ::fcntl(Fd(fd), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

void ClientSocketTraits::Close(Value s) {
  ::close(static_cast<int>(s));
}

Result<GatewayConnection> GatewayConnection::Open(const std::string& host, int port,
                                                  int timeoutMs) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int failed =
          ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found)) {
    return Failure{::gai_strerror(failed)};
  }
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
  Result<ClientSocket> fd = Failure{"no address to connect to"};
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    fd = ConnectOne(*a, timeoutMs);
    if (fd) return GatewayConnection(std::move(*fd));
  }
  return fd.Why();  // the last address's reason
}

bool GatewayConnection::Send(std::string_view line) {
  std::string bytes(line);
  bytes += '\r';
  for (std::size_t sent = 0; sent < bytes.size() && !closed_;) {
    const long n = ::send(Fd(socket_), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) closed_ = true;
    if (n > 0) sent += static_cast<std::size_t>(n);
  }
  return !closed_;
}

bool GatewayConnection::ReadMore(int timeoutMs) {
  pollfd p{Fd(socket_), POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  std::array<char, 1024> buffer{};
  const long n = ::recv(Fd(socket_), buffer.data(), buffer.size(), 0);
  if (n <= 0) {
    closed_ = true;  // the gateway closed, or the connection broke
    return false;
  }
  pending_.append(buffer.data(), static_cast<std::size_t>(n));
  return true;
}

}  // namespace vask::tools
