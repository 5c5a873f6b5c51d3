// The simulator file of arbitrary contents: a configuration or an error with its line, and
// never undefined behaviour in the TOML parser (this build keeps its assertions).
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bus/sim/sim_file.h"
#include "fuzz/fuzz_gateway.h"

// The parser's own assertions (assert() unless NDEBUG) are half of what this target checks.
#ifdef NDEBUG
#error "build the fuzz targets without NDEBUG"
#endif

namespace {

// "sim.toml:LINE: what", LINE one of the text's lines (the one after its last line break
// counts: an error at the end of the file stands there).
bool NamesALineOf(std::string_view error, std::string_view text) {
  constexpr std::string_view kSource = "sim.toml:";
  if (!error.starts_with(kSource)) return false;
  error.remove_prefix(kSource.size());
  std::size_t line = 0;
  const auto [end, status] = std::from_chars(error.data(), error.data() + error.size(), line);
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  const std::string_view what(end, static_cast<std::size_t>(error.data() + error.size() - end));
  return status == std::errc() && line >= 1 && line <= lines && what.starts_with(": ") &&
         what.size() > 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = vask::sim::ParseSimConfig(text, "sim.toml");
  if (!parsed) {
    vask::fuzz::Require(NamesALineOf(parsed.Error(), text), "an error without a line of the file",
                        parsed.Error());
  }
  return 0;
}
