// A terminal's lines with line editing and history, through libedit.
#include <editline/readline.h>

#include <cstdio>
#include <cstdlib>

#include "tools/client/line_source.h"

namespace vask::tools {
namespace {

// Loads the history when made and writes it back when destroyed, so the lines of a session reach
// the file only at its end. A copy would write the file a second time, hence the deleted copying.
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
    // Empty lines stay out of the history but are still returned, since only an empty optional
    // means the end of input.
    if (!line.empty()) ::add_history(line.c_str());
    return line;
  }

 private:
  std::string prompt_;
  // Empty when HOME is unset or empty; the history then lasts only for this run.
  std::string historyFile_;
};

}  // namespace

std::unique_ptr<LineSource> TerminalLines(std::string prompt) {
  return std::make_unique<Terminal>(std::move(prompt));
}

}  // namespace vask::tools
