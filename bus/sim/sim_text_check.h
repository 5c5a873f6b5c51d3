#pragma once
// Checks a simulator file's text before the TOML parser sees it. The parser (toml++ 3.3) reaches
// undefined behaviour on a few malformed inputs: a non-ASCII character outside a string or a
// comment, and a table header whose name begins with a character that cannot begin a key.
// Both are errors in TOML anyway; here they are refused first, with their line.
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

// The first problem of the text: invalid UTF-8, or one of the inputs above; none when it may
// go to the parser.
std::optional<TextProblem> CheckSimText(std::string_view text);

}  // namespace vask::sim
