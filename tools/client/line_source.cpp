/*
 * Hands out commands one by one from a list or a stream until an empty optional marks the end;
 * empty lines are passed on for the caller to skip.
 */
#include "tools/client/line_source.h"

namespace vask::tools {
namespace {

class Arguments final : public LineSource {
 public:
  explicit Arguments(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  std::optional<std::string> Next() override {
    if (next_ == lines_.size()) return std::nullopt;
    return lines_[next_++];
  }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

class Stream final : public LineSource {
 public:
  explicit Stream(std::istream& in) : in_(in) {}
  std::optional<std::string> Next() override {
    std::string line;
    if (!std::getline(in_, line)) return std::nullopt;
    // getline removes only the LF, so "ABC\r\n" comes in as "ABC\r" and loses its CR here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

 private:
  // Not owned: the stream must outlive this source.
  std::istream& in_;
};

}  // namespace

std::unique_ptr<LineSource> ArgumentLines(std::vector<std::string> lines) {
  return std::make_unique<Arguments>(std::move(lines));
}
std::unique_ptr<LineSource> StreamLines(std::istream& in) {
  return std::make_unique<Stream>(in);
}

}  // namespace vask::tools
