#pragma once
// The series of the metrics page as the program writes them, handed to the status module in
// the plain C form it takes (see status_http_module.h).
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "views/status_http/status_http_module.h"

namespace vask::views {

struct MetricLabel {
  const char* name;
  std::string value;
};

class MetricSink {
 public:
  MetricSink(void* page, VaskMetricWrite write) : page_(page), write_(write) {}

  void Counter(const char* name, const char* help, std::initializer_list<MetricLabel> labels,
               double value) const;
  void Gauge(const char* name, const char* help, std::initializer_list<MetricLabel> labels,
             double value) const;
  // bucketCounts: the observations in each bucket alone, one more than bounds.
  void Histogram(const char* name, const char* help, std::initializer_list<MetricLabel> labels,
                 std::span<const double> bounds, std::span<const double> bucketCounts,
                 double sum) const;

 private:
  void Write(VaskMetric metric, std::initializer_list<MetricLabel> labels) const;

  void* page_;
  VaskMetricWrite write_;
};

}  // namespace vask::views
