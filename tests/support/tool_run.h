#pragma once
// A program's main as a function, run in the test's own process: its exit code and what it
// wrote to its two outputs.
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace vask::test {

struct ToolOutcome {
  int code;
  std::string out;
  std::string err;
};

// run(argc, argv, out, err) -> exit code; args[0] is the program's name.
template <typename Run>
ToolOutcome RunTool(const Run& run, const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  const int code = run(static_cast<int>(argv.size()), argv.data(), out, err);
  return {code, out.str(), err.str()};
}

}  // namespace vask::test
