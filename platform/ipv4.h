#pragma once
// IPv4 addresses as dotted-decimal text, the same on every platform, without the socket
// library: a tool or a lock file name needs them before any socket exists.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vask {

std::string Ipv4Text(std::uint32_t ipv4HostOrder);  // "127.0.0.1"
// Four decimal numbers 0-255 with dots between, as inet_pton takes them (no leading zeros, no
// blanks); none for anything else.
std::optional<std::uint32_t> ParseIpv4(std::string_view text);

}  // namespace vask
