#pragma once
// Files that an operator may have replaced with anything: opened without blocking (a FIFO or a
// device must not hang the caller) and taken only when they are regular files.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/result.h"
#include "platform/unique_fd.h"

namespace vask {

// The file opened with flags, O_RDONLY, O_WRONLY or O_RDWR (on POSIX O_NONBLOCK and O_CLOEXEC
// are added; Windows' handles are not inherited), when it is a regular file. The failure: the
// system's reason, or "not a regular file" (a FIFO, a pipe, a device, a folder), which comes
// from no system call and so has no error code.
Result<UniqueFd> OpenRegularFile(const std::filesystem::path& path, int flags);

// A new file for writing, which did not exist before (mode: its POSIX permissions). The failure
// when anything is at the path already, or the folder takes no new file.
Result<UniqueFd> CreateNewFile(const std::filesystem::path& path, unsigned mode);

// The size of an open file, in bytes.
Result<std::uint64_t> FileSize(const UniqueFd& file);

// The whole file, when it is a regular file of at most maxBytes bytes. The failure: "cannot
// read: ...", "not a regular file" or "larger than N bytes".
Result<std::string> ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes);

}  // namespace vask
