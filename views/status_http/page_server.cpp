/*
 * Answers the status page's routes from the program's callbacks. The JSON and metrics handlers let
 * the program fill a local object through a C write function, and set the response's content only
 * once the callback has reported success. Serve runs one request from the front's stream through
 * these routes.
 */
#include "views/status_http/page_server.h"

#include <string>

#include "views/status_http/http_front.h"
#include "views/status_http/metrics_text.h"

namespace vask::status_http {
namespace {

void AppendTo(void* reply, const char* data, std::size_t size) {
  static_cast<std::string*>(reply)->append(data, size);
}

}  // namespace

PageServer::PageServer(const VaskStatusHttpPages& pages) {
  Get("/status.json", [&pages](const httplib::Request&, httplib::Response& response) {
    std::string body;
    if (pages.statusJson(pages.context, &body, AppendTo) == 0) {
      response.status = 500;
      return;
    }
    response.set_header("Cache-Control", "no-store");
    response.set_content(body, "application/json");
  });
  Get("/metrics", [&pages](const httplib::Request&, httplib::Response& response) {
    MetricsText page;
    // One series that could not be added fails the whole page, since a scraper could not tell a
    // partial page from a full one.
    if (pages.metrics(pages.context, &page, MetricsText::Write) == 0 || !page.Complete()) {
      response.status = 500;
      return;
    }
    response.set_content(page.Text(), kMetricsContentType);
  });
  Get("/", [&pages](const httplib::Request&, httplib::Response& response) {
    response.set_content(pages.html, pages.htmlSize, "text/html; charset=utf-8");
  });
  // The headers the library writes announce the front's limits.
  const FrontLimits limits;
  // The library takes whole seconds here: 5000 ms is announced as 5.
  set_keep_alive_timeout(limits.idleMs / 1000);
  set_keep_alive_max_count(limits.requestsPerConnection);
  set_payload_max_length(limits.maxRequestBytes);
}

bool PageServer::Serve(httplib::Stream& stream, bool last, bool& closed) {
  return process_request(stream, last, closed, {});
}

}  // namespace vask::status_http
