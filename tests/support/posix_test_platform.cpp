#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>

#include "platform/result.h"
#include "tests/support/test_platform.h"

namespace vask::test {

PipeEnds MakePipe(std::size_t capacity) {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  ::fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(capacity));
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

void TestSocketTraits::Close(SocketHandle s) {
  ::close(static_cast<int>(s));
}

SocketEnds MakeSocketPair() {
  std::array<int, 2> ends{};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) {
    throw std::runtime_error("socketpair failed");
  }
  return {TestSocket(ends[0]), TestSocket(ends[1])};
}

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
  return ::send(static_cast<int>(s), bytes.data(), bytes.size(),
                MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT));
}

long RawReceive(SocketHandle s, std::span<char> buffer, bool wait) {
  return ::recv(static_cast<int>(s), buffer.data(), buffer.size(), wait ? 0 : MSG_DONTWAIT);
}

bool RawPeerClosed(SocketHandle s) {
  char byte = 0;
  return ::recv(static_cast<int>(s), &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
}

void StartSockets() {}

std::filesystem::path DeviceFile() {
  return "/dev/zero";
}

std::string NoSuchFolderText() {
  return ErrorText(ENOENT);
}

}  // namespace vask::test
