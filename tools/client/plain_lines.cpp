// A terminal's lines where no libedit is built (Windows): the prompt, then a line as the
// console gives it, with the console's own editing and history.
#include <iostream>

#include "tools/client/line_source.h"

namespace vask::tools {
namespace {

class PlainTerminal final : public LineSource {
 public:
  explicit PlainTerminal(std::string prompt)
      : prompt_(std::move(prompt)), lines_(StreamLines(std::cin)) {}
  std::optional<std::string> Next() override {
    std::cout << prompt_ << std::flush;
    return lines_->Next();
  }

 private:
  std::string prompt_;
  std::unique_ptr<LineSource> lines_;
};

}  // namespace

std::unique_ptr<LineSource> TerminalLines(std::string prompt) {
  return std::make_unique<PlainTerminal>(std::move(prompt));
}

}  // namespace vask::tools
