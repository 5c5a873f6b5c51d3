#pragma once
// The status page's HTTP server is a module of its own, loaded only with --status-http:
// Debian's cpp-httplib is a shared library built with TLS and compression, and linking it (or
// prometheus-cpp) would map those libraries and the shared C++ library into every gateway,
// page or not. Plain C between program and module, since each may carry its own copy of the
// C++ library: no exception and no C++ object crosses.
#include <cstddef>
#include <cstdint>

extern "C" {

// Copies size bytes to the reply body.
using VaskStatusHttpWrite = void (*)(void* reply, const char* data, std::size_t size);

enum VaskMetricType { kVaskCounter = 0, kVaskGauge = 1, kVaskHistogram = 2 };

struct VaskMetricLabel {
  const char* name;
  const char* value;
};

// One series of the metrics page. Series of one name share its type and help.
struct VaskMetric {
  int type;  // a VaskMetricType
  const char* name;
  const char* help;
  const VaskMetricLabel* labels;
  std::size_t labelCount;
  double value;  // a counter's or a gauge's
  // A histogram's: boundCount upper bounds in increasing order, boundCount + 1 counts of the
  // observations in each bucket alone (the last above every bound), and their sum.
  const double* bounds;
  const double* bucketCounts;
  std::size_t boundCount;
  double sum;
};

// Adds one series to the page being built.
using VaskMetricWrite = void (*)(void* page, const VaskMetric* metric);

struct VaskStatusHttpPages {
  void* context;
  // Writes /status.json through write; 0 when it could not (the reply is then a 500).
  int (*statusJson)(void* context, void* reply, VaskStatusHttpWrite write);
  // Writes every series of /metrics through write; 0 when it could not.
  int (*metrics)(void* context, void* page, VaskMetricWrite write);
  // The program's monotonic clock in milliseconds: the connections' time limits run on it.
  std::int64_t (*monotonicMs)(void* context);
  const char* html;  // the page at /, which fetches /status.json
  std::size_t htmlSize;
};

// Binds host:port and serves from then on, on a thread of its own; null when it cannot, with
// the system's error number in *error (0 when the failure was not the system's). pages must
// outlive the server.
void* vask_status_http_start(const VaskStatusHttpPages* pages, const char* host, int port,
                             int* error);
// Stops serving, closes every connection and joins the server's thread.
void vask_status_http_stop(void* server);
}

namespace vask::views {
inline constexpr const char* kStatusHttpStartSymbol = "vask_status_http_start";
inline constexpr const char* kStatusHttpStopSymbol = "vask_status_http_stop";
}  // namespace vask::views
