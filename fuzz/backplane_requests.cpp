// Port 10000: many requests per input through the receive step into the extended and
// controller commands, over the simulated controller and a temporary SlotIO.io.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_gateway.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vask::fuzz::FuzzGateway fg;
  fg.Receive(fg.state.com1Client, std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
