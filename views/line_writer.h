#pragma once
// Lines written by a thread of their own, so that a slow disk or a full pipe never holds up
// the worker that hands them over. The queue is bounded: when the writer falls behind, new
// lines are dropped and a line after the written ones says how many.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vask::views {

class LineWriter {
 public:
  using Output = std::function<void(const std::string& line)>;  // called on the writer thread
  explicit LineWriter(Output output, std::size_t capacity = 4096);
  ~LineWriter();  // writes what is queued, then ends the thread
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  void Write(std::string line);  // never waits for the output

 private:
  void Run(std::stop_token stop);

  Output output_;
  std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable_any ready_;
  std::deque<std::string> queue_;
  std::size_t dropped_ = 0;
  std::jthread thread_;  // last: it starts when everything above exists
};

}  // namespace vask::views
