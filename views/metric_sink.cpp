/*
 * Builds a plain C metric from C++ arguments and passes it to the page's write function. Counter,
 * Gauge and Histogram differ in the fields they fill, and all end in Write, which adds the labels.
 */
#include "views/metric_sink.h"

#include <array>

namespace vask::views {
namespace {

constexpr std::size_t kMaxLabels = 4;

VaskMetric Plain(VaskMetricType type, const char* name, const char* help, double value) {
  // Zeroed first, so a counter or gauge carries null bounds and no bucket counts.
  VaskMetric metric{};
  metric.type = type;
  metric.name = name;
  metric.help = help;
  metric.value = value;
  return metric;
}

}  // namespace

void MetricSink::Write(VaskMetric metric, std::initializer_list<MetricLabel> labels) const {
  std::array<VaskMetricLabel, kMaxLabels> plain{};
  std::size_t count = 0;
  for (const MetricLabel& label : labels) {
    // Labels after the fourth are left out rather than written past the array.
    if (count == plain.size()) break;
    plain[count++] = {label.name, label.value.c_str()};
  }
  metric.labels = plain.data();
  metric.labelCount = count;
  // The label array is local and the strings belong to the caller, so these pointers hold only
  // during this call.
  write_(page_, &metric);
}

void MetricSink::Counter(const char* name, const char* help,
                         std::initializer_list<MetricLabel> labels, double value) const {
  Write(Plain(kVaskCounter, name, help, value), labels);
}

void MetricSink::Gauge(const char* name, const char* help,
                       std::initializer_list<MetricLabel> labels, double value) const {
  Write(Plain(kVaskGauge, name, help, value), labels);
}

void MetricSink::Histogram(const char* name, const char* help,
                           std::initializer_list<MetricLabel> labels,
                           std::span<const double> bounds, std::span<const double> bucketCounts,
                           double sum) const {
  // The C form carries just the number of bounds, so counts of another length could not be told
  // apart: 15 bounds need 16 counts. A mismatch writes nothing.
  if (bucketCounts.size() != bounds.size() + 1) return;
  VaskMetric metric = Plain(kVaskHistogram, name, help, 0);
  metric.bounds = bounds.data();
  metric.bucketCounts = bucketCounts.data();
  metric.boundCount = bounds.size();
  metric.sum = sum;
  Write(metric, labels);
}

}  // namespace vask::views
