// The status page's HTTP server on cpp-httplib, behind the module's C functions.
#include "views/status_http/status_http_module.h"

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace {

struct StatusHttpServer {
  httplib::Server server;
  std::thread thread;
};

void AppendTo(void* reply, const char* data, std::size_t size) {
  static_cast<std::string*>(reply)->append(data, size);
}

void AddPages(httplib::Server& server, const VaskStatusHttpPages& pages) {
  server.Get("/status.json", [&pages](const httplib::Request&, httplib::Response& response) {
    std::string body;
    if (pages.statusJson(pages.context, &body, AppendTo) == 0) {
      response.status = 500;
      return;
    }
    response.set_header("Cache-Control", "no-store");
    response.set_content(body, "application/json");
  });
  server.Get("/", [&pages](const httplib::Request&, httplib::Response& response) {
    response.set_content(pages.html, pages.htmlSize, "text/html; charset=utf-8");
  });
}

}  // namespace

extern "C" void* vask_status_http_start(const VaskStatusHttpPages* pages, const char* host,
                                        int port) {
  try {
    auto served = std::make_unique<StatusHttpServer>();
    AddPages(served->server, *pages);
    if (!served->server.bind_to_port(host, port)) return nullptr;
    served->thread = std::thread([server = &served->server] { server->listen_after_bind(); });
    return served.release();  // owned by the caller until vask_status_http_stop
  } catch (...) {
    return nullptr;
  }
}

extern "C" void vask_status_http_stop(void* server) {
  const std::unique_ptr<StatusHttpServer> served(static_cast<StatusHttpServer*>(server));
  served->server.stop();
  if (served->thread.joinable()) served->thread.join();
}
