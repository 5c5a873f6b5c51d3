#pragma once
// Files that an operator may have replaced with anything: opened without blocking (a FIFO or a
// device must not hang the caller) and taken only when they are regular files.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/unique_fd.h"

namespace vask {

// The file opened with flags (O_NONBLOCK and O_CLOEXEC are added) when it is a regular file;
// an invalid descriptor otherwise, with errno set (EINVAL for a file of another kind).
UniqueFd OpenRegularFile(const std::filesystem::path& path, int flags);

struct FileText {
  std::optional<std::string> text;
  std::string error;  // set when text is empty: "cannot read: ...", "not a regular file", ...
};

// The whole file, when it is a regular file of at most maxBytes bytes.
FileText ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes);

}  // namespace vask
