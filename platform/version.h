#pragma once
// The project's version as the build names it, and the one form in which every program prints
// it for --version.
#include <string>
#include <string_view>

namespace vask {

std::string_view ProjectVersion();
std::string VersionLine(std::string_view program);  // "NAME VERSION"

}  // namespace vask
