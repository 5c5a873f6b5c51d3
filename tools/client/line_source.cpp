#include "tools/client/line_source.h"

#include <editline/readline.h>
#include <cstdio>
#include <cstdlib>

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
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

 private:
  std::istream& in_;
};

class Terminal final : public LineSource {
 public:
  explicit Terminal(std::string prompt) : prompt_(std::move(prompt)) {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
      historyFile_ = std::string(home) + "/.vask-client-history";
      ::read_history(historyFile_.c_str());
    }
  }
  ~Terminal() override {
    if (!historyFile_.empty()) ::write_history(historyFile_.c_str());
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  std::optional<std::string> Next() override {
    char* raw = ::readline(prompt_.c_str());
    if (raw == nullptr) return std::nullopt;  // Ctrl-D
    std::string line(raw);
    std::free(raw);  // readline hands over a malloc'ed line
    if (!line.empty()) ::add_history(line.c_str());
    return line;
  }

 private:
  std::string prompt_;
  std::string historyFile_;
};

}  // namespace

std::unique_ptr<LineSource> ArgumentLines(std::vector<std::string> lines) {
  return std::make_unique<Arguments>(std::move(lines));
}
std::unique_ptr<LineSource> StreamLines(std::istream& in) {
  return std::make_unique<Stream>(in);
}
std::unique_ptr<LineSource> TerminalLines(std::string prompt) {
  return std::make_unique<Terminal>(std::move(prompt));
}

}  // namespace vask::tools
