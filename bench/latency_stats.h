#pragma once
// Latencies of one target over interleaved rounds: the median of the rounds' medians (rounds
// drift apart on a shared machine; neighbouring rounds stay comparable) and pooled percentiles.
#include <string>
#include <vector>

namespace vask::bench {

class Latencies {
 public:
  void StartRound() { rounds_.emplace_back(); }
  void Add(double us) { rounds_.back().push_back(us); }

  std::size_t Count() const;
  double MedianOfRounds() const;
  std::vector<double> RoundMedians() const;  // one a round, in the rounds' order
  double Percentile(double fraction) const;  // over every sample, fraction in [0, 1]
  double TotalUs() const;

 private:
  std::vector<std::vector<double>> rounds_;
};

// "name.median_us=… name.p90_us=… name.p99_us=… name.n=…", one key a line.
void PrintLatencies(const std::string& name, const Latencies& latencies);
void PrintFigure(const std::string& key, double value);
// "key=v1,v2,…": one value a round, so that a reader can pair each round with its neighbours'.
void PrintSeries(const std::string& key, const std::vector<double>& values);

}  // namespace vask::bench
