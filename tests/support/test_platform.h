#pragma once
// What tests need of the platform that the program has no call for: pipes of a chosen size
// and the system's own texts for the failures tests provoke.
#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/unique_fd.h"

namespace vask::test {

struct PipeEnds {
  UniqueFd read;
  UniqueFd write;
};

// A pipe that holds about capacity bytes before a write waits; neither end is inherited.
PipeEnds MakePipe(std::size_t capacity);

// A device that opens as a file does and is none: /dev/zero on POSIX, NUL on Windows.
std::filesystem::path DeviceFile();

// The system's text for a path whose folder does not exist, as a failed open says it.
std::string NoSuchFolderText();

}  // namespace vask::test
