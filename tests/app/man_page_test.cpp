// The manual page and --help name the same options.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "tests/support/gateway_process.h"
#include "tests/support/loopback_client.h"

namespace vask::test {
namespace {

std::set<std::string> LongOptions(const std::string& text) {
  const std::regex option("--[a-z][a-z0-9-]*");
  std::set<std::string> found;
  for (std::sregex_iterator i(text.begin(), text.end(), option), end; i != end; ++i) {
    found.insert(i->str());
  }
  return found;
}

TEST(ManPage, NamesEveryOptionOfHelp) {
  GatewayProcess program({VASK_GATEWAY_PROGRAM, "--help"});
  ASSERT_EQ(program.WaitForExit(kReadyWaitMs), 0);
  std::string help;
  for (const std::string& line : program.Lines()) help += line + "\n";
  const std::set<std::string> options = LongOptions(help);
  ASSERT_GE(options.size(), 5u) << help;

  std::ifstream in(VASK_MAN_PAGE);
  ASSERT_TRUE(in) << VASK_MAN_PAGE;
  std::string page{std::istreambuf_iterator<char>(in), {}};
  // troff writes a hyphen as \-
  page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
  const std::set<std::string> documented = LongOptions(page);
  for (const std::string& option : options) {
    EXPECT_TRUE(documented.contains(option)) << option << " is not in " << VASK_MAN_PAGE;
  }
}

}  // namespace
}  // namespace vask::test
