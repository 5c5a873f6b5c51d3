/*
 * Gives the library its reads out of the received bytes and gathers its writes in the response
 * string; the socket itself is asked only for its local address.
 */
#include "views/status_http/request_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace vask::status_http {

ssize_t RequestStream::read(char* ptr, size_t size) {
  // With 10 bytes received and 8 consumed, a read of 4 returns 2 and the next one 0.
  const std::size_t n = std::min(size, received_.size() - consumed_);
  std::memcpy(ptr, received_.data() + consumed_, n);
  consumed_ += n;
  return static_cast<ssize_t>(n);
}

ssize_t RequestStream::write(const char* ptr, size_t size) {
  response_.append(ptr, size);
  return static_cast<ssize_t>(size);
}

void RequestStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  ip = peerAddress_;
  port = peerPort_;
}

void RequestStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_in local{};
  socklen_t size = sizeof local;
  // On failure ip and port keep the values the caller gave them.
  if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &size) != 0) return;
  std::array<char, INET_ADDRSTRLEN> text{};
  ::inet_ntop(AF_INET, &local.sin_addr, text.data(), text.size());
  ip = text.data();
  port = ntohs(local.sin_port);
}

}  // namespace vask::status_http
