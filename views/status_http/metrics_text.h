#pragma once
// The metrics page in Prometheus' text format, built on prometheus-cpp: the series the program
// writes go into a registry of their own for this one scrape (one family per name), which the
// library's text serializer then writes out.
#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>

#include <map>
#include <string>

#include "views/status_http/status_http_module.h"

namespace vask::status_http {

class MetricsText {
 public:
  // The program's write: adds one series to the page behind page, a MetricsText.
  static void Write(void* page, const VaskMetric* metric);

  // False when a series could not be added (a name, a label or a type the format refuses).
  bool Complete() const { return complete_; }
  std::string Text() const;

 private:
  void Add(const VaskMetric& metric);
  template <typename T>
  prometheus::Family<T>& FamilyOf(const VaskMetric& metric,
                                  std::map<std::string, prometheus::Family<T>*>& families);

  prometheus::Registry registry_;
  std::map<std::string, prometheus::Family<prometheus::Counter>*> counters_;
  std::map<std::string, prometheus::Family<prometheus::Gauge>*> gauges_;
  std::map<std::string, prometheus::Family<prometheus::Histogram>*> histograms_;
  bool complete_ = true;
};

inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

}  // namespace vask::status_http
