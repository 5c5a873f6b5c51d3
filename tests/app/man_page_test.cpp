// The manual pages, --help and --version of the three programs agree.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/exit_codes.h"
#include "platform/version.h"
#include "tests/support/gateway_process.h"
#include "tests/support/loopback_client.h"
#include "tools/client/client_tool.h"
#include "tools/slotio/slotio_tool.h"
#include "ui/gateway_dlg.h"

namespace vask::test {
namespace {

// Collects each distinct option once. A match starts at two hyphens and a lower-case letter and
// runs over letters, digits and hyphens, so "--port-offset=5" would give "--port-offset".
std::set<std::string> LongOptions(const std::string& text) {
  const std::regex option("--[a-z][a-z0-9-]*");
  std::set<std::string> found;
  for (std::sregex_iterator i(text.begin(), text.end(), option), end; i != end; ++i) {
    found.insert(i->str());
  }
  return found;
}

// What the program prints on standard output; it must end with 0.
std::string OutputOf(const std::vector<std::string>& args) {
  GatewayProcess program(args);
  EXPECT_EQ(program.WaitForExit(kReadyWaitMs), 0) << args[0];
  std::string text;
  for (const std::string& line : program.Lines()) text += line + "\n";
  return text;
}

// The codes listed under EXIT STATUS, each as a tagged paragraph: ".TP", then ".B CODE".
std::set<int> ExitStatusCodes(const std::string& page) {
  // Without the heading, begin is npos and substr throws, which fails the test. When this is the
  // last section, end is npos and the length is cut to the rest of the page.
  const auto begin = page.find(".SH EXIT STATUS");
  const auto end = page.find(".SH ", begin + 1);
  const std::string section = page.substr(begin, end - begin);
  // Inside the raw string, \n is the regex's own escape for a line break. A tag counts only if
  // digits alone fill its line, so ".TP", ".B 2" gives 2 while a tag of words is passed over.
  const std::regex item(R"(\.TP\n\.B (\d+)\n)");
  std::set<int> found;
  for (std::sregex_iterator i(section.begin(), section.end(), item), e; i != e; ++i) {
    found.insert(std::stoi((*i)[1].str()));
  }
  return found;
}

// The hyphens must be plain before LongOptions sees the text: "\-\-data\-dir" has no two adjacent
// hyphens and would not be found.
std::string PageText(const std::string& name) {
  std::ifstream in(std::string(VASK_MAN_DIR) + "/" + name);
  EXPECT_TRUE(in) << name;
  const std::string page{std::istreambuf_iterator<char>(in), {}};
  return std::regex_replace(page, std::regex(R"(\\-)"), "-");  // troff writes a hyphen as \-
}

// The check runs one way: an option in a help text must be on the page, but one that only the page
// has goes unnoticed. Subcommands whose own help is not run are looked for by name alone.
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
      const std::set<std::string> options = LongOptions(OutputOf(args));
      // An empty set would let the loop below pass without checking anything.
      EXPECT_FALSE(options.empty());
      for (const std::string& option : options) {
        // args[1] is the subcommand, or "--help" when the program itself was asked.
        EXPECT_TRUE(documented.contains(option)) << option << " of " << args[1];
      }
    }
    for (const std::string& word : p.words) EXPECT_THAT(page, testing::HasSubstr(word));
  }
}

// The sets are compared whole, so a code missing from the page fails as does one the page lists
// without the program having it. A new exit code therefore has to be added both here and on the
// page.
TEST(ManPage, ListsEveryExitCodeOfItsProgram) {
  struct Page {
    const char* name;
    std::set<int> codes;  // as the program's code names them
  };
  const Page pages[] = {
      {"vask-gateway.8", {kEndedAsAsked, kCannotServe, kUsageError, ui::kExitStatus}},
      {"vask-client.1",
       {tools::kClientAllAnswered, tools::kClientErrorReply, tools::kClientUsage,
        tools::kClientReplyMissing, tools::kClientConnectionFailed}},
      {"vask-slotio.1",
       {tools::slotio_exit::kDone, tools::slotio_exit::kFileFailed, tools::slotio_exit::kUsage}},
  };
  for (const Page& p : pages) {
    EXPECT_EQ(ExitStatusCodes(PageText(p.name)), p.codes) << p.name;
  }
}

// OutputOf ends each line with a line break, so the comparison also demands that the version is
// the single line printed.
TEST(Programs, EachPrintsItsNameAndTheProjectVersion) {
  struct Program {
    const char* path;
    const char* name;
  };
  for (const Program& p :
       {Program{VASK_GATEWAY_PROGRAM, "vask-gateway"}, Program{VASK_CLIENT_PROGRAM, "vask-client"},
        Program{VASK_SLOTIO_PROGRAM, "vask-slotio"}}) {
    EXPECT_EQ(OutputOf({p.path, "--version"}),
              std::string(p.name) + " " + std::string(ProjectVersion()) + "\n");
  }
}

}  // namespace
}  // namespace vask::test
