#pragma once
// What the operator switched on to watch the gateway (--verbose, --trace, --status-http).
#include <cstdint>
#include <filesystem>
#include <optional>

namespace vask::views {

struct HttpEndpoint {
  std::uint32_t ipv4 = 0x7F000001;  // host order; loop-back unless an address is named
  int port = 0;
  bool operator==(const HttpEndpoint&) const = default;
};

struct ViewOptions {
  bool verbose = false;
  std::filesystem::path trace;  // empty: no trace
  std::optional<HttpEndpoint> statusHttp;
};

}  // namespace vask::views
