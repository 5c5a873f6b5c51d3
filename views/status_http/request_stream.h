#pragma once
// One whole request as the HTTP library reads it: from the bytes that arrived, never from the
// socket, so that the library cannot wait on a client; the response it writes is kept for the
// front to send as the socket takes it.
#include <httplib.h>

#include <string>
#include <string_view>
#include <utility>

namespace vask::status_http {

class RequestStream final : public httplib::Stream {
 public:
  // received: the bytes that arrived, the request first; response grows by what is written.
  RequestStream(int socket, std::string_view received, std::string& response,
                std::string peerAddress, int peerPort)
      : socket_(socket),
        received_(received),
        response_(response),
        peerAddress_(std::move(peerAddress)),
        peerPort_(peerPort) {}

  bool is_readable() const override { return consumed_ < received_.size(); }
  bool is_writable() const override { return true; }
  // 0 (the end) once what arrived has been read.
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return socket_; }

  std::size_t Consumed() const { return consumed_; }  // bytes of received read so far

 private:
  int socket_;
  std::string_view received_;
  std::size_t consumed_ = 0;
  std::string& response_;
  std::string peerAddress_;
  int peerPort_;
};

}  // namespace vask::status_http
