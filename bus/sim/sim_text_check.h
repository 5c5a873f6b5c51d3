#pragma once
// Checks a simulator file's syntax before the TOML parser sees it. The parser (toml++ 3.3)
// reaches undefined behaviour on some malformed texts, and on one well-formed form (a non-ASCII
// character right after a line-ending backslash), at points that depend on how it splits the
// text into tokens. So the check reads the whole of TOML's syntax itself (keys, table headers,
// strings, numbers, dates, arrays, inline tables) and lets only well-formed text through; what
// is left to the parser is meaning: a key given twice, a table opened again.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vask::sim {

inline constexpr std::size_t kMaxSimFileBytes = 1024 * 1024 - 1;  // under 1 MiB

struct TextProblem {
  std::uint32_t line = 0;  // from 1
  std::string what;
};

// The first problem of the text: invalid UTF-8 anywhere, else the first place where it is not
// TOML (or is the form above); none when it may go to the parser.
std::optional<TextProblem> CheckSimText(std::string_view text);

}  // namespace vask::sim
