#pragma once
// Reads and writes on a file descriptor, the calls in which the platforms differ: POSIX's take
// size_t counts and a signal may interrupt them; on Windows they go to the descriptor's handle
// as they are (the C runtime's would take unsigned counts and turn line ends in text mode).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/result.h"

namespace vask {

// The count read into bytes, 0 at the end.
Result<std::size_t> ReadSome(int fd, std::span<char> bytes);
// The count written from bytes, which may be short.
Result<std::size_t> WriteSome(int fd, std::span<const char> bytes);
// Whether fd is a terminal (a console on Windows), where a person types and reads.
bool IsTerminal(int fd);
// Puts the file's position at offset bytes from its start.
Result<void> SeekTo(int fd, std::int64_t offset);
// All of bytes, or the failure ("the file takes no more" when a write takes nothing).
Result<void> WriteAll(int fd, std::string_view bytes);

}  // namespace vask
