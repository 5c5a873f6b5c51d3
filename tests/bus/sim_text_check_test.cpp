// The syntax check in front of the TOML parser: every form of TOML passes it (and the parser),
// and every malformed text stops at its line with what is wrong there.
#include <gtest/gtest.h>

#include <string>

#include "bus/sim/sim_file.h"
#include "bus/sim/sim_text_check.h"
#include "tests/support/repeated.h"

namespace vask::sim {
namespace {

using test::Repeated;

// Runs CheckSimText over two tables of texts and looks at the optional problem it returns, which
// carries a line number and a message. Well-formed texts must give no problem, and ParseSimConfig
// must then read them too, so the check can't pass something the parser rejects as syntax.
// Malformed texts must give a problem whose line matches and whose message begins as the table
// says. The tests share no state, and a new form of TOML or a new error is covered by adding a
// row.
TEST(SimTextCheck, EveryFormOfTomlPasses) {
  // The last two rows sit exactly on the nesting limit: the key a counts as one level and the 63
  // brackets make 64, and b with 63 further parts is 64 as well. A header reaches the limit
  // sooner: 32 parts pass here, while 33 parts are refused in the other table. Moving the limit
  // means changing the rows of both tables together.
  const std::string texts[] = {
      "",
      "\n\n  \t\n",
      "\xEF\xBB\xBF# a byte order mark first\n",
      "a = 1\r\nb = 2\r\n# CRLF lines\r\n",
      "a = 1 # comment \xC5\x96 \t\n",
      R"(a = "esc \b\t\n\f\r\"\\ \u0156 \U0001F600")",
      "a = 'C:\\path \xC5\x96'",
      "a = \"\"\"\nline \"one\"\n\xC5\x96\"\"\"\"\"",
      "a = '''\nline 'one'\n'''''",
      "a = \"\"\"one \\\n   \n  two \\  \r\n\tthree\"\"\"",
      "\"quoted\" = 1\n'literal' = 2\n\"\" = 3\n",
      "a.b . \"c\" .'d' = 1",
      "a = [ +17, -0, 0, 1_000, 0xDEAD_beef, 0o755, 0b1101 ]",
      "a = [ 3.1415, -0.01, 5e+22, 1e06, -2E-2, 6.626e-34, 9_224.617_4, inf, +inf, -nan ]",
      "a = [ 1979-05-27T07:32:00Z, 1979-05-27 00:32:00.999999-07:00, 1979-05-27t07:32:00z ]",
      "a = [ 1979-05-27T07:32:00+23:59, 1979-05-27, 00:00:00, 23:59:59.5 ]",
      "a = 1979-05-27 # a date, then a comment\nb = true\nc = false",
      "a = [ [ 1, 2 ], [ \"x\", { y = [ 3 ] } ], # comment\n [],\n ]",
      "a = [\n  1, # one\n  2\n]",
      "a = {}\nb = { x = 1, y.z = \"w\", list = [\n 1,\n 2 ] }",
      "[table]\n[ table . \"sub\" ]  # comment\n[[array]]\n[[ array . inner ]]\n",
      "a=1\nb={x=[1,{y=2}]}\n[c]\nd=1",
      // 64 levels of tables and arrays.
      "a = " + std::string(63, '[') + std::string(63, ']'),
      "b" + Repeated(".b", 63) + " = 1\n[[a" + Repeated(".a", 31) + "]]",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const auto problem = CheckSimText(text);
    // The message after << is evaluated only when the comparison fails, and then problem holds a
    // value, so the empty optional of a passing text is never dereferenced.
    EXPECT_EQ(problem, std::nullopt) << problem->what;
    // The parser behind the check reads it too: all that can be wrong is a key of no use here.
    const Result<SimConfig> parsed = ParseSimConfig(text, "sim.toml");
    // These texts use keys such as a and b, so an unknown key is an accepted outcome, while a
    // syntax error from the parser fails the test. Error() is reached only when parsed is false.
    EXPECT_TRUE(parsed || parsed.Error().find(": unknown key '") != std::string::npos)
        << parsed.Error();
  }
}

TEST(SimTextCheck, MalformedTextStopsAtItsLine) {
  // The text is a std::string because one row contains a NUL character, which a plain C string
  // would end at. Lines count from 1, and what is only the beginning of the expected message.
  struct Case {
    std::string text;
    std::uint32_t line;
    const char* what;
  };
  const Case cases[] = {
      {"= 1", 1, "expected a key, a table header or a comment, found '='"},
      {"a = 1 b = 2", 1, "expected the end of the line, found 'b'"},
      {"[a] x = 1", 1, "expected the end of the line, found 'x'"},
      {"a.= 1", 1, "expected a key, found '='"},
      {"a 1", 1, "expected '=' after the key, found '1'"},
      {"a =", 1, "expected a value, found the end of the file"},
      {"a = tru", 1, "expected a value, found 't'"},
      {"a = truex", 1, "expected the end of the value, found 'x'"},
      {"\"\"\"k\"\"\" = 1", 1, "a key cannot be a multi-line string"},
      {"[[a]", 1, "expected ']]' to end the table header, found the end of the file"},
      {"[[a] ]", 1, "expected ']]' to end the table header, found ' '"},
      {"[a\nb = 1", 1, "expected ']' to end the table header, found the end of the line"},
      {"[]", 1, "a table header must begin with a key"},
      // Numbers, dates and times.
      {"a = 1__2", 1, "expected the end of the value, found '_'"},
      {"a = 01", 1, "a number with a leading zero"},
      {"a = 0x", 1, "expected a digit, found the end of the file"},
      {"a = -0x1", 1, "expected the end of the value, found 'x'"},
      {"a = 1.", 1, "expected a digit, found the end of the file"},
      {"a = 1e", 1, "expected a digit, found the end of the file"},
      {"a = .5", 1, "expected a value, found '.'"},
      {"a = 1979-13-01", 1, "the month must be 1..12"},
      {"a = 1979-05-27T24:00:00", 1, "the hour must be 0..23"},
      {"a = 07:60:00", 1, "the minute must be 0..59"},
      {"a = 07:00:60", 1, "the second must be 0..59"},
      {"a = 1979-05-27T07:32", 1, "expected ':', found the end of the file"},
      {"a = 07:32:00.", 1, "expected a digit of the fraction, found the end of the file"},
      // Strings.
      {"a = \"x\\qy\"", 1,
       R"('\' must begin an escape: \b \t \n \f \r \" \\ \uXXXX or \UXXXXXXXX)"},
      {"a = \"\\u12G4\"", 1, R"('\' must begin an escape)"},
      {"a = \"\\uD800\"", 1, "an escape that names no Unicode character"},
      {"a = \"\\U00110000\"", 1, "an escape that names no Unicode character"},
      {"a = \"x\nb = 1", 1, "a string without its closing quote"},
      {"a = 'x", 1, "a string without its closing quote"},
      {"\n\na = \"\"\"x\n\n", 3, "a multi-line string without its closing quotes"},
      {"a = '''x\n'''''' ", 2, "expected the end of the line, found '''"},
      {std::string("a = 'x\0y'", 9), 1, "a control character in a string"},
      {"a = \"\"\"x\x7F\"\"\"", 1, "a control character in a string"},
      {"a = \"\"\"x\\ y\"\"\"", 1, "a line-ending backslash must end its line"},
      {"# a\x7F\n", 1, "a control character in a comment"},
      // Arrays and inline tables.
      {"a = [1 2]", 1, "expected ',' or ']' in the array, found '2'"},
      {"a = [1,,2]", 1, "expected a value, found ','"},
      {"a = [\n1,\n# c\n}", 4, "expected a value, found '}'"},
      {"a = {b = 1,}", 1, "expected a key in the inline table, found '}'"},
      {"a = {b = 1\n}", 1, "expected ',' or '}' in the inline table, found the end of the line"},
      {"a = " + std::string(64, '['), 1, "tables and arrays nested more than 64 deep"},
      {"a" + Repeated(".a", 64) + " = 1", 1, "tables and arrays nested more than 64 deep"},
      {"[a" + Repeated(".a", 32) + "]", 1, "tables and arrays nested more than 64 deep"},
      // Line breaks: LF or CRLF; the lines counted across strings, arrays and comments.
      {"a = 1\rb = 2", 1, "expected the end of the value, found the control character 0x0D"},
      {"a = \"\"\"\r\n\r\n\"\"\"\r\nb = 01", 4, "a number with a leading zero"},
      {"\xEF\xBB\xBF"
       "a = [ # \xC5\x96\n  1 ]\nb = ?",
       3, "expected a value, found '?'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto problem = CheckSimText(c.text);
    // An ASSERT, since the next lines dereference problem; a text that wrongly passes ends the
    // test here and the remaining rows are not run.
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->line, c.line);
    // Comparing only the beginning lets a row leave out the tail of a long message, as the second
    // escape row does with the list of allowed escapes.
    EXPECT_TRUE(problem->what.starts_with(c.what)) << problem->what;
  }
}

}  // namespace
}  // namespace vask::sim
