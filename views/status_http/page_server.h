#pragma once
// The HTTP library's server with the status page's routes: /, /status.json and /metrics, GET
// (and HEAD) only. It never listens itself: the front hands it each whole request.
#include <httplib.h>

#include "views/status_http/status_http_module.h"

namespace vask::status_http {

class PageServer final : public httplib::Server {
 public:
  // pages must outlive the server.
  explicit PageServer(const VaskStatusHttpPages& pages);

  // One request read from stream and its response written there (see HttpFront::Serve).
  bool Serve(httplib::Stream& stream, bool last, bool& closed);
};

}  // namespace vask::status_http
