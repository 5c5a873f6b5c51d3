/*
 * Collects the series that arrive one by one through the C callback into a Prometheus registry and
 * serializes it on request. Write turns whatever Add throws into a false complete_, so Complete
 * has to be asked after the last series and before Text is used. Add chooses the kind of metric by
 * its type field, and FamilyOf finds or registers the family that the series joins.
 */
#include "views/status_http/metrics_text.h"

#include <prometheus/text_serializer.h>

#include <vector>

namespace vask::status_http {
namespace {

prometheus::Labels LabelsOf(const VaskMetric& metric) {
  prometheus::Labels labels;
  for (std::size_t i = 0; i < metric.labelCount; ++i) {
    labels.emplace(metric.labels[i].name, metric.labels[i].value);
  }
  return labels;
}

// Lets FamilyOf be written once for the three kinds: each specialization picks the library's
// builder for its type.
template <typename T>
prometheus::detail::Builder<T> BuilderOf();
template <>
prometheus::detail::Builder<prometheus::Counter> BuilderOf() {
  return prometheus::BuildCounter();
}
template <>
prometheus::detail::Builder<prometheus::Gauge> BuilderOf() {
  return prometheus::BuildGauge();
}
template <>
prometheus::detail::Builder<prometheus::Histogram> BuilderOf() {
  return prometheus::BuildHistogram();
}

}  // namespace

// Called from the program's frames: nothing may leave it as an exception.
void MetricsText::Write(void* page, const VaskMetric* metric) {
  auto& text = *static_cast<MetricsText*>(page);
  try {
    text.Add(*metric);
  } catch (...) {
    text.complete_ = false;
  }
}

template <typename T>
prometheus::Family<T>& MetricsText::FamilyOf(
    const VaskMetric& metric, std::map<std::string, prometheus::Family<T>*>& families) {
  // A name not seen yet gets a null entry here, which stays null if the registration throws, so a
  // later series of that name tries again. The help of the first series is the one kept.
  prometheus::Family<T>*& family = families[metric.name];
  if (family == nullptr) {
    family = &BuilderOf<T>().Name(metric.name).Help(metric.help).Register(registry_);
  }
  return *family;
}

void MetricsText::Add(const VaskMetric& metric) {
  const prometheus::Labels labels = LabelsOf(metric);
  switch (metric.type) {
    case kVaskCounter:
      // A new counter starts at zero, so one increment by the total sets it; a second series with
      // the same name and labels would add to it.
      FamilyOf(metric, counters_).Add(labels).Increment(metric.value);
      return;
    case kVaskGauge:
      FamilyOf(metric, gauges_).Add(labels).Set(metric.value);
      return;
    case kVaskHistogram: {
      const std::vector<double> bounds(metric.bounds, metric.bounds + metric.boundCount);
      const std::vector<double> counts(metric.bucketCounts,
                                       metric.bucketCounts + metric.boundCount + 1);
      // The counts go in per bucket and the library accumulates them: bounds 0.1 and 1 with counts
      // 2, 3 and 1 are served as 2, 5 and 6.
      FamilyOf(metric, histograms_).Add(labels, bounds).ObserveMultiple(counts, metric.sum);
      return;
    }
    default:
      complete_ = false;
  }
}

std::string MetricsText::Text() const {
  return prometheus::TextSerializer().Serialize(registry_.Collect());
}

}  // namespace vask::status_http
