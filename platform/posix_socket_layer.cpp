#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/socket_layer.h"

namespace vask {
namespace {

int PollOne(SocketHandle s, short events) {
  pollfd p{s, events, 0};
  const int r = ::poll(&p, 1, 0);
  if (r <= 0) return r;
  // A closed or failed socket counts as ready: the receive that follows finds out.
  return (p.revents & (events | POLLERR | POLLHUP | POLLNVAL)) != 0 ? 1 : 0;
}

}  // namespace

SocketHandle PosixSocketLayer::CreateStreamSocket() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return s < 0 ? kNoSocket : s;
}

int PosixSocketLayer::Bind(SocketHandle s, std::uint32_t ipv4HostOrder, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(ipv4HostOrder);
  if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return 0;
  return errno;
}

int PosixSocketLayer::Listen(SocketHandle s, int backlog) {
  return ::listen(s, backlog) == 0 ? 0 : errno;
}

AcceptedPeer PosixSocketLayer::Accept(SocketHandle listener) {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  const int s = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
  if (s < 0) return {};
  return {s, Ipv4Text(ntohl(peer.sin_addr.s_addr)), ntohs(peer.sin_port)};
}

void PosixSocketLayer::Close(SocketHandle s) {
  if (s >= 0) ::close(s);
}

int PosixSocketLayer::PollReadable(SocketHandle s) {
  return PollOne(s, POLLIN);
}

void PosixSocketLayer::WaitReadable(std::span<const SocketHandle> sockets, int timeoutMs) {
  std::array<pollfd, 16> fds{};
  std::size_t n = 0;
  for (SocketHandle s : sockets) {
    if (s >= 0 && n < fds.size()) fds[n++] = pollfd{s, POLLIN, 0};
  }
  ::poll(fds.data(), n, timeoutMs);
}

long PosixSocketLayer::Send(SocketHandle s, std::span<const char> bytes) {
  return ::send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

long PosixSocketLayer::SendNow(SocketHandle s, std::span<const char> bytes) {
  return ::send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

long PosixSocketLayer::Receive(SocketHandle s, std::span<char> buffer) {
  return ::recv(s, buffer.data(), buffer.size(), 0);
}

std::string PosixSocketLayer::HostName() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) return {};
  return name.data();
}

std::vector<std::uint32_t> PosixSocketLayer::ResolveIPv4(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::vector<std::uint32_t> addresses;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return addresses;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    addresses.push_back(ntohl(in->sin_addr.s_addr));
  }
  ::freeaddrinfo(found);
  return addresses;
}

std::vector<std::uint32_t> PosixSocketLayer::InterfaceIPv4() {
  ifaddrs* list = nullptr;
  std::vector<std::uint32_t> addresses;
  if (::getifaddrs(&list) != 0) return addresses;
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    addresses.push_back(ntohl(in->sin_addr.s_addr));
  }
  ::freeifaddrs(list);
  return addresses;
}

std::string Ipv4Text(std::uint32_t ipv4HostOrder) {
  std::array<char, INET_ADDRSTRLEN> text{};
  const in_addr address{htonl(ipv4HostOrder)};
  ::inet_ntop(AF_INET, &address, text.data(), text.size());
  return text.data();
}

}  // namespace vask
