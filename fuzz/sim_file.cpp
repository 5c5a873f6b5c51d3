// The simulator file of arbitrary contents: a configuration or an error with its line, and
// never undefined behaviour in the TOML parser (this build keeps its assertions).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bus/sim/sim_file.h"
#include "fuzz/fuzz_gateway.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = vask::sim::ParseSimConfig(text, "sim.toml");
  if (!parsed) {
    vask::fuzz::Require(parsed.Error().starts_with("sim.toml:"), "an error without its line",
                        parsed.Error());
  }
  return 0;
}
