// Name lookup: getaddrinfo and its list are the same on POSIX and Winsock, only their headers
// differ.
#include "socket_headers.h"  // the system's, from platform/posix/ or platform/win32/

#include "platform/socket_layer.h"

namespace vask {

std::vector<std::uint32_t> SystemSocketLayer::ResolveIPv4(const std::string& name) {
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

}  // namespace vask
