#pragma once
// The status page's HTTP server is a module of its own, loaded only with --status-http:
// Debian's cpp-httplib is a shared library built with TLS and compression, and linking it
// would map those libraries and the shared C++ library into every gateway, page or not.
// Plain C between program and module, since each may carry its own copy of the C++ library:
// no exception and no C++ object crosses.
#include <cstddef>

extern "C" {

// Copies size bytes to the reply body.
using VaskStatusHttpWrite = void (*)(void* reply, const char* data, std::size_t size);

struct VaskStatusHttpPages {
  void* context;
  // Writes /status.json through write; 0 when it could not (the reply is then a 500).
  int (*statusJson)(void* context, void* reply, VaskStatusHttpWrite write);
  const char* html;  // the page at /, which fetches /status.json
  std::size_t htmlSize;
};

// Binds host:port and serves from then on, on threads of its own; null when it cannot bind.
// pages must outlive the server.
void* vask_status_http_start(const VaskStatusHttpPages* pages, const char* host, int port);
// Stops serving and joins the server's threads.
void vask_status_http_stop(void* server);
}

namespace vask::views {
inline constexpr const char* kStatusHttpStartSymbol = "vask_status_http_start";
inline constexpr const char* kStatusHttpStopSymbol = "vask_status_http_stop";
}  // namespace vask::views
