#pragma once
// The series of /metrics, named as Prometheus names them: the vask_ prefix, counters ending in
// _total, times in seconds.
#include "views/metric_sink.h"
#include "views/status_sources.h"

namespace vask::views {

void WriteStatusMetrics(const StatusSources& sources, const MetricSink& sink);

}  // namespace vask::views
