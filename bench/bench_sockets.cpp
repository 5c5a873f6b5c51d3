/*
 * Moves benchmark requests and replies through fixed arrays, or makes a connected socket pair.
 * Queue puts a request in place, Receive hands it out once, and Send keeps the reply for the
 * benchmark to look at.
 */
#include "bench_sockets.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>

namespace vask::bench {

void MemorySocketLayer::Queue(std::string_view request) {
  // Bytes beyond the array's 1024 are dropped, and an unread request is replaced.
  requestLength_ = std::min(request.size(), request_.size());
  std::copy_n(request.begin(), requestLength_, request_.begin());
}

long MemorySocketLayer::Send(SocketHandle s, std::span<const char> bytes) {
  if (s != kClient) return -1;
  replyLength_ = std::min(bytes.size(), reply_.size());
  std::copy_n(bytes.begin(), replyLength_, reply_.begin());
  return static_cast<long>(replyLength_);
}

long MemorySocketLayer::Receive(SocketHandle s, std::span<char> buffer) {
  if (s != kClient) return -1;
  const std::size_t count = std::min(requestLength_, buffer.size());
  std::copy_n(request_.begin(), count, buffer.begin());
  // Cleared whatever the buffer took, so PollReadable reports nothing until the next Queue.
  requestLength_ = 0;
  return static_cast<long>(count);
}

SocketPair::SocketPair() {
  int ends[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
  gatewayEnd.Reset(ends[0]);
  clientEnd.Reset(ends[1]);
}

}  // namespace vask::bench
