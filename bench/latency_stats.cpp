/*
 * Keeps samples by round and reduces them to medians, percentiles and totals, printed as key=value
 * lines. StartRound must come before the first Add, which appends to the newest round.
 */
#include "latency_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace vask::bench {
namespace {

// Nearest rank, without interpolation: for four values and 0.5, 0.5 * 3 = 1.5 rounds to index 2,
// the third smallest. The vector is taken by value because nth_element reorders it, and the rounds
// must keep their order. A fraction above 1 could index past the end.
double Nearest(std::vector<double> values, double fraction) {
  if (values.empty()) return NAN;
  const auto last = static_cast<double>(values.size() - 1);
  const auto index = static_cast<std::size_t>(std::lround(fraction * last));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index),
                   values.end());
  return values[index];
}

}  // namespace

std::size_t Latencies::Count() const {
  std::size_t count = 0;
  for (const auto& round : rounds_) count += round.size();
  return count;
}

double Latencies::MedianOfRounds() const {
  return Nearest(RoundMedians(), 0.5);
}

std::vector<double> Latencies::RoundMedians() const {
  std::vector<double> medians;
  for (const auto& round : rounds_) {
    // An empty round is left out; its NAN would upset the ordering in the median of medians.
    if (!round.empty()) medians.push_back(Nearest(round, 0.5));
  }
  return medians;
}

double Latencies::Percentile(double fraction) const {
  // Pooled, so a round with more samples weighs more here, unlike in MedianOfRounds.
  std::vector<double> all;
  for (const auto& round : rounds_) all.insert(all.end(), round.begin(), round.end());
  return Nearest(std::move(all), fraction);
}

double Latencies::TotalUs() const {
  double total = 0;
  for (const auto& round : rounds_) total = std::accumulate(round.begin(), round.end(), total);
  return total;
}

void PrintFigure(const std::string& key, double value) {
  std::printf("%s=%.3f\n", key.c_str(), value);
}

void PrintSeries(const std::string& key, const std::vector<double>& values) {
  std::printf("%s=", key.c_str());
  for (std::size_t i = 0; i < values.size(); ++i) std::printf(i == 0 ? "%.3f" : ",%.3f", values[i]);
  std::printf("\n");
}

void PrintLatencies(const std::string& name, const Latencies& latencies) {
  PrintFigure(name + ".median_us", latencies.MedianOfRounds());
  PrintFigure(name + ".p90_us", latencies.Percentile(0.90));
  PrintFigure(name + ".p99_us", latencies.Percentile(0.99));
  PrintFigure(name + ".n", static_cast<double>(latencies.Count()));
}

}  // namespace vask::bench
