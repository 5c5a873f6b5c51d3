// The status page's HTTP server behind the module's C functions: the front of ours that holds
// the connections, and the HTTP library's server that answers each whole request.
#include "views/status_http/status_http_module.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>

#include "views/status_http/http_front.h"
#include "views/status_http/page_server.h"

namespace {

using vask::UniqueFd;
using namespace vask::status_http;

constexpr int kListenBacklog = 64;

struct StatusHttpServer {
  explicit StatusHttpServer(const VaskStatusHttpPages& pages) : server(pages) {}
  PageServer server;
  std::unique_ptr<HttpFront> front;  // first to go: it serves through server
};

// The listening socket, or none with errno telling why.
UniqueFd Listen(const char* host, int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, host, &address.sin_addr) != 1) {
    errno = EINVAL;
    return UniqueFd();
  }
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket.Valid()) return socket;
  const int on = 1;
  ::setsockopt(socket.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket.Get(), kListenBacklog) != 0) {
    const int error = errno;
    socket.Reset();
    errno = error;
  }
  return socket;
}

}  // namespace

extern "C" void* vask_status_http_start(const VaskStatusHttpPages* pages, const char* host,
                                        int port, int* error) {
  *error = 0;
  try {
    UniqueFd listener = Listen(host, port);
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!listener.Valid() || !wake.Valid()) {
      *error = errno;
      return nullptr;
    }
    auto served = std::make_unique<StatusHttpServer>(*pages);
    PageServer& server = served->server;
    served->front = std::make_unique<HttpFront>(
        std::move(listener), std::move(wake), FrontLimits{},
        [&server](httplib::Stream& stream, bool last, bool& closed) {
          return server.Serve(stream, last, closed);
        },
        [pages] { return pages->monotonicMs(pages->context); });
    return served.release();  // owned by the caller until vask_status_http_stop
  } catch (...) {
    return nullptr;
  }
}

extern "C" void vask_status_http_stop(void* server) {
  const std::unique_ptr<StatusHttpServer> served(static_cast<StatusHttpServer*>(server));
  served->front.reset();
}
