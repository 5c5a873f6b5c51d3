/*
 * The POSIX side of a gateway connection: it opens a socket with a bounded connect, then waits,
 * sends and receives on it through thin wrappers that leave buffering and the closed state to the
 * caller.
 */
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "tools/client/connection_sockets.h"

namespace vask::tools {
namespace {

int Fd(const ClientSocket& socket) {
  return static_cast<int>(socket.Get());
}

}  // namespace

void ClientSocketTraits::Close(Value s) {
  ::close(static_cast<int>(s));
}

Result<void> StartSockets() {
  return {};  // POSIX sockets need no start-up
}

Failure LookupFailure(int code) {
  return Failure{::gai_strerror(code)};
}

Result<ClientSocket> ConnectOne(const addrinfo& a, int timeoutMs) {
  ClientSocket fd(
      ::socket(a.ai_family, a.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a.ai_protocol));
  if (!fd.Valid()) return SystemFailure(errno);
  // EINPROGRESS is the normal answer of a non-blocking connect; the poll below waits for its
  // outcome.
  if (::connect(Fd(fd), a.ai_addr, a.ai_addrlen) != 0 && errno != EINPROGRESS) {
    return SystemFailure(errno);
  }
  pollfd p{Fd(fd), POLLOUT, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) {
    return Failure{"no answer within " + std::to_string(timeoutMs) + " ms"};
  }
  // The socket turns writable when the connect fails as well as when it succeeds, so SO_ERROR has
  // to tell which it was.
  int failure = 0;
  socklen_t size = sizeof failure;
  ::getsockopt(Fd(fd), SOL_SOCKET, SO_ERROR, &failure, &size);
  if (failure != 0) return SystemFailure(failure);
  ::fcntl(Fd(fd), F_SETFL, ::fcntl(Fd(fd), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

long SendSome(const ClientSocket& socket, std::string_view bytes) {
  for (;;) {
    // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE, which
    // would by default end the process.
    const long n = ::send(Fd(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool WaitReadable(const ClientSocket& socket, int timeoutMs) {
  pollfd p{Fd(socket), POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) > 0;
}

long ReceiveSome(const ClientSocket& socket, std::span<char> buffer) {
  return ::recv(Fd(socket), buffer.data(), buffer.size(), 0);
}

}  // namespace vask::tools
