/*
 * Gives the tests their pipes, socket pairs, raw socket calls and special files by way of Linux
 * system calls. The makers throw when a needed call fails and hand over descriptors that close
 * themselves. The setters for buffer sizes and linger ignore failure, and the raw calls return the
 * system's own result, with errno left for the caller.
 */
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <stdexcept>

#include "platform/result.h"
#include "tests/support/test_platform.h"

namespace vask::test {

// The capacity is a request: the kernel rounds it up to at least one page, so asking for 100 bytes
// gives 4096 where pages have that size. A refusal is ignored and leaves the default size. The
// read end comes first in the result.
PipeEnds MakePipe(std::size_t capacity) {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  ::fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(capacity));
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

void TestSocketTraits::Close(SocketHandle s) {
  ::close(static_cast<int>(s));
}

bool LayerReceivesStreaming() {
  return true;
}

SocketEnds MakeSocketPair() {
  std::array<int, 2> ends{};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) {
    throw std::runtime_error("socketpair failed");
  }
  return {TestSocket(ends[0]), TestSocket(ends[1])};
}

// Binds to port 0, so the system picks a free port, which getsockname then writes into address for
// the connect. One thread can do both sides, because connect completes against the listen queue
// before accept is called. The listener closes on return and the pair stays connected.
SocketEnds MakeTcpPair() {
  const UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  auto* any = reinterpret_cast<sockaddr*>(&address);
  SocketEnds ends{TestSocket(), TestSocket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))};
  if (::bind(listener.Get(), any, sizeof address) != 0 || ::listen(listener.Get(), 1) != 0 ||
      ::getsockname(listener.Get(), any, &length) != 0 ||
      ::connect(static_cast<int>(ends.peer.Get()), any, sizeof address) != 0) {
    throw std::runtime_error("no loopback connection");
  }
  ends.served.Reset(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!ends.served.Valid()) throw std::runtime_error("accept failed");
  return ends;
}

long RawSend(SocketHandle s, std::string_view bytes, bool wait) {
  // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE, which
  // by default ends the process.
  return ::send(static_cast<int>(s), bytes.data(), bytes.size(),
                MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT));
}

long RawReceive(SocketHandle s, std::span<char> buffer, bool wait) {
  return ::recv(static_cast<int>(s), buffer.data(), buffer.size(), wait ? 0 : MSG_DONTWAIT);
}

bool RawPeerClosed(SocketHandle s) {
  char byte = 0;
  // Peeking leaves any data for the real reader. Unread bytes hide a close until they are read,
  // and an open but idle connection gives -1, so false.
  return ::recv(static_cast<int>(s), &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
}

void SetReceiveBuffer(SocketHandle s, int bytes) {
  ::setsockopt(static_cast<int>(s), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

void SetSendBuffer(SocketHandle s, int bytes) {
  ::setsockopt(static_cast<int>(s), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

void ResetOnClose(SocketHandle s) {
  // Lingering for zero seconds makes close drop unsent data and reset a TCP connection, so the
  // peer sees ECONNRESET instead of an orderly end.
  const linger now{1, 0};
  ::setsockopt(static_cast<int>(s), SOL_SOCKET, SO_LINGER, &now, sizeof now);
}

namespace {

int SocketOption(SocketHandle s, int level, int name) {
  // Stays -1 when the option cannot be read, which tells a failure from an option that is off, 0.
  int value = -1;
  socklen_t length = sizeof value;
  ::getsockopt(static_cast<int>(s), level, name, &value, &length);
  return value;
}

}  // namespace

std::optional<KeepAliveValues> KeepAliveOf(SocketHandle s) {
  return KeepAliveValues{
      SocketOption(s, SOL_SOCKET, SO_KEEPALIVE), SocketOption(s, IPPROTO_TCP, TCP_KEEPIDLE),
      SocketOption(s, IPPROTO_TCP, TCP_KEEPINTVL), SocketOption(s, IPPROTO_TCP, TCP_KEEPCNT),
      SocketOption(s, IPPROTO_TCP, TCP_USER_TIMEOUT)};
}

int AddressInUseCode() {
  return EADDRINUSE;
}

std::string AddressInUseText() {
  return ErrorText(EADDRINUSE);
}

bool LocalSocketPairs() {
  return true;
}

// With SIGPIPE blocked, one raised by send stays pending, where sigpending can see it. A broken
// pipe signals the thread that wrote, so send has to write on the calling thread. If the process
// ignores SIGPIPE, nothing becomes pending and the answer is false.
bool RaisesBrokenPipe(const std::function<void()>& send) {
  sigset_t pipe{};
  sigset_t before{};
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &before);
  send();
  sigset_t pending{};
  sigpending(&pending);
  const bool raised = sigismember(&pending, SIGPIPE) == 1;
  const timespec none{0, 0};
  // Takes the signal off before the old mask returns; still pending, it would be delivered on
  // unblocking. The zero timeout ends the loop once none is left.
  while (raised && sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return raised;
}

void StartSockets() {}

std::filesystem::path DeviceFile() {
  return "/dev/zero";
}

void KeepSettingsPrivate() {}

bool RefuseSettingsWrites(const std::filesystem::path& path) {
  // A folder at the file's path makes opening it for writing fail, even for root, whom file
  // permissions would not stop. False means a folder was already there.
  return std::filesystem::create_directory(path);
}

bool MakeFifo(const std::filesystem::path& path) {
  if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
  return true;
}

std::string NoSuchFolderText() {
  return ErrorText(ENOENT);
}

}  // namespace vask::test
