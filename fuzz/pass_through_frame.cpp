// Port 10003: many frames per input through the receive step into the pass-through, over the
// simulated COM3 device.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_gateway.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vask::fuzz::FuzzGateway fg;
  fg.Receive(fg.state.com3Client, std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
