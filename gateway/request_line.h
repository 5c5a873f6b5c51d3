#pragma once
// The receive step's framing: which bytes of one receive make the request line, and whether a
// service may see it.
#include <cstddef>
#include <optional>
#include <string_view>

namespace vask {

// The services work in 128-byte buffers: a line must leave room for its terminator there.
inline constexpr std::size_t kMaxLineLength = 127;

// The bytes before the first CR, ended early by a NUL (the line is a zero-terminated text);
// none when the receive holds no CR.
std::optional<std::string_view> RequestLine(std::string_view received);

// False for a line no service may see: longer than kMaxLineLength, or holding a byte below
// 0x20. A LF or CR inside a line would be stored and sent back inside a reply.
bool IsServableLine(std::string_view line);

}  // namespace vask
