#pragma once
// Where vask-client's commands come from: the command line, a stream read line by line, or a
// terminal with line editing and history.
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vask::tools {

class LineSource {
 public:
  virtual ~LineSource() = default;
  virtual std::optional<std::string> Next() = 0;  // none at the end
};

std::unique_ptr<LineSource> ArgumentLines(std::vector<std::string> lines);
// A CR or LF that ends a line is not part of it, so files written on any system work.
std::unique_ptr<LineSource> StreamLines(std::istream& in);
// Readline with prompt; history kept in $HOME/.vask-client-history when HOME is set. Where no
// libedit is built, the prompt and the console's own line input. Where no
// libedit is built, the prompt and the console's own line input.
std::unique_ptr<LineSource> TerminalLines(std::string prompt);

}  // namespace vask::tools
