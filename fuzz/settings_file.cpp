// The settings file of arbitrary contents: read, set the AutoConfig value, read it back, and
// every other line is kept in its order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_gateway.h"
#include "slots/settings_store.h"

namespace {

using vask::fuzz::Require;

// Lines as the store reads them; a CR before the LF does not count (the store may add one).
std::vector<std::string> Lines(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The length of the longest common subsequence of two line lists.
std::size_t CommonLines(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::size_t> row(b.size() + 1, 0);
  for (const std::string& line : a) {
    std::size_t diagonal = 0;
    for (std::size_t j = 0; j < b.size(); ++j) {
      const std::size_t above = row[j + 1];
      row[j + 1] = line == b[j] ? diagonal + 1 : std::max(row[j], above);
      diagonal = above;
    }
  }
  return row.back();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static vask::fuzz::ScratchDir dir;
  const std::filesystem::path path = dir / "settings.reg";
  const std::uint32_t value = data[0] & 1;  // the first byte chooses the value set
  const std::string contents(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;

  vask::SettingsStore settings(path);
  settings.ReadDword(vask::kAutoConfigKey, vask::kAutoConfigValue);
  const std::vector<std::string> before = Lines(path);
  Require(vask::SetAutoConfig(settings, value == 1), "a readable file was not written");
  Require(settings.ReadDword(vask::kAutoConfigKey, vask::kAutoConfigValue) == value,
          "the value does not read back");
  const std::vector<std::string> after = Lines(path);
  // At most the value's line is replaced, and at most a blank line, the key and the value are
  // added; every other line stays, in its order.
  const std::size_t common = CommonLines(before, after);
  Require(common + 1 >= before.size(), "other lines were lost or reordered");
  Require(after.size() - common <= 3, "lines were added beyond the value");
  return 0;
}
