#pragma once
// Lines kept in order, at most a fixed number of them. When it is full the oldest line goes,
// and the count of the lines lost stands where they were, before the oldest line kept: the
// one drop rule of every queue of lines in the program (the message board's log, the writers
// of standard output, standard error and the trace).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace vask {

// The line that stands for count lines that were lost: "1 log line dropped",
// "4096 log lines dropped".
std::string DroppedLinesText(std::size_t count);

class BoundedLines {
 public:
  explicit BoundedLines(std::size_t capacity) : capacity_(capacity > 0 ? capacity : 1) {}

  void Push(std::string line);
  // count lines were lost before the next line pushed.
  void Lost(std::size_t count) {
    lostAtEnd_ += count;
    lostEver_ += count;
  }
  bool Empty() const { return lines_.empty() && lostAtEnd_ == 0; }
  // Every line lost since the start, whether dropped here or counted in by Lost.
  std::uint64_t LostEver() const { return lostEver_; }

  // Hands everything held over in order and empties it: line(text) for each line, lost(count)
  // for each run of lost lines, where it stood.
  template <typename Line, typename Lost>
  void TakeEach(Line line, Lost lost) {
    for (Entry& entry : lines_) {
      if (entry.lostBefore > 0) lost(entry.lostBefore);
      line(std::move(entry.text));
    }
    lines_.clear();
    if (lostAtEnd_ > 0) lost(std::exchange(lostAtEnd_, 0));
  }

 private:
  struct Entry {
    std::string text;
    std::size_t lostBefore = 0;  // lost just before this line
  };

  std::size_t capacity_;
  std::deque<Entry> lines_;
  std::size_t lostAtEnd_ = 0;  // lost after the last line: counted before the next one pushed
  std::uint64_t lostEver_ = 0;
};

}  // namespace vask
