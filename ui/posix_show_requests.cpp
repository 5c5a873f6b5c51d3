/*
 * Carries the wish to show a window from one process to another as datagrams on a Unix socket
 * named by a path. The receiver binds the path with Listen and empties its queue with Take; the
 * sender calls AskToShow and gets no answer beyond the send's own result. The sockets are
 * non-blocking, so neither side waits for the other.
 */
#include <sys/socket.h>
#include <sys/un.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "ui/show_requests.h"

namespace vask::ui {
namespace {

Result<sockaddr_un> LocalAddress(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& name = path.native();
  // The name needs room for its closing NUL: with Linux's 108 bytes, 107 characters fit and 108
  // fail.
  if (name.size() >= sizeof address.sun_path) {
    return Failure{path.string() + ": too long for a local socket's name"};
  }
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  return address;
}

UniqueFd DatagramSocket() {
  return UniqueFd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

}  // namespace

Result<ShowRequests> ShowRequests::Listen(const std::filesystem::path& path) {
  const Result<sockaddr_un> address = LocalAddress(path);
  if (!address) return address.Why();
  UniqueFd fd = DatagramSocket();
  if (!fd.Valid()) return SystemFailure(errno, "cannot make a local socket");
  ::unlink(path.c_str());
  // bind refuses a path that exists, even one left by an ended process, hence the unlink before
  // it.
  if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return SystemFailure(errno, path.string() + ": cannot bind");
  }
  return ShowRequests(std::move(fd), path);
}

int ShowRequests::Take() {
  int shows = 0;
  std::array<char, 64> datagram{};
  for (;;) {
    const ssize_t got = ::recv(fd_.Get(), datagram.data(), datagram.size(), MSG_DONTWAIT);
    // An empty queue ends the loop here; an empty datagram gives 0 and is only skipped.
    if (got < 0) return shows;
    if (std::string_view(datagram.data(), static_cast<std::size_t>(got)) == kShowRequest) ++shows;
  }
}

Result<void> AskToShow(const std::filesystem::path& path) {
  const Result<sockaddr_un> address = LocalAddress(path);
  if (!address) return address.Why();
  const UniqueFd fd = DatagramSocket();
  if (!fd.Valid()) return SystemFailure(errno, "cannot make a local socket");
  if (::sendto(fd.Get(), kShowRequest.data(), kShowRequest.size(), MSG_DONTWAIT,
               reinterpret_cast<const sockaddr*>(&*address), sizeof *address) < 0) {
    return SystemFailure(errno, path.string() + ": no window listens");
  }
  return {};
}

}  // namespace vask::ui
