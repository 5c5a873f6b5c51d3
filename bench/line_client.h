#pragma once
// The two ends the load program talks to: a TCP connection on 127.0.0.1 and a serial device
// opened on its path. Both exchange one CR-terminated line for one CR-terminated reply.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace vask::bench {

class LineClient {
 public:
  // Invalid when the connect or open failed.
  static LineClient Tcp(std::uint16_t port);
  static LineClient Tty(const std::string& path);

  bool Valid() const { return fd_.Valid(); }
  void Close() { fd_.Reset(); }
  // Ends a gateway connection and waits until the gateway has closed its end, which it does
  // after closing the COM port: a floor round that follows then has the device to itself.
  void CloseAndWait();
  // Writes request and a CR in one write. False when it could not.
  bool Send(std::string_view request) const;
  // Reads up to and including a CR; the reply without it. False on a close, failure or timeout.
  bool ReadLine(std::string& reply, int timeoutMs = 5000);
  bool Exchange(std::string_view request, std::string& reply) {
    return Send(request) && ReadLine(reply);
  }

 private:
  explicit LineClient(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
  std::string pending_;  // bytes after the last CR read
};

// A TCP echo server on 127.0.0.1:port, one connection at a time, until the process ends.
int RunEchoServer(std::uint16_t port);

}  // namespace vask::bench
