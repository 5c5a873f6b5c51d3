// The manual pages and --help name the same options.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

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

std::string HelpText(const std::vector<std::string>& args) {
  GatewayProcess program(args);
  EXPECT_EQ(program.WaitForExit(kReadyWaitMs), 0) << args[0];
  std::string help;
  for (const std::string& line : program.Lines()) help += line + "\n";
  return help;
}

std::string PageText(const std::string& name) {
  std::ifstream in(std::string(VASK_MAN_DIR) + "/" + name);
  EXPECT_TRUE(in) << name;
  const std::string page{std::istreambuf_iterator<char>(in), {}};
  return std::regex_replace(page, std::regex(R"(\\-)"), "-");  // troff writes a hyphen as \-
}

TEST(ManPage, NamesEveryOptionAndSubcommandOfHelp) {
  struct Page {
    const char* name;
    std::vector<std::vector<std::string>> helps;  // every --help whose options it must name
    std::vector<std::string> words;               // and these
  };
  const Page pages[] = {
      {"vask-gateway.8", {{VASK_GATEWAY_PROGRAM, "--help"}}, {}},
      {"vask-client.1", {{VASK_CLIENT_PROGRAM, "--help"}}, {}},
      {"vask-slotio.1",
       {{VASK_SLOTIO_PROGRAM, "--help"},
        {VASK_SLOTIO_PROGRAM, "init", "--help"},
        {VASK_SLOTIO_PROGRAM, "dump", "--help"},
        {VASK_SLOTIO_PROGRAM, "set-record", "--help"}},
       {"init", "dump", "set-name", "set-record", "set-count", "set-firmware"}},
  };
  for (const Page& p : pages) {
    SCOPED_TRACE(p.name);
    const std::string page = PageText(p.name);
    const std::set<std::string> documented = LongOptions(page);
    for (const auto& args : p.helps) {
      const std::set<std::string> options = LongOptions(HelpText(args));
      EXPECT_FALSE(options.empty());
      for (const std::string& option : options) {
        EXPECT_TRUE(documented.contains(option)) << option << " of " << args[1];
      }
    }
    for (const std::string& word : p.words) EXPECT_THAT(page, testing::HasSubstr(word));
  }
}

}  // namespace
}  // namespace vask::test
