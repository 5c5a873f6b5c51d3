#pragma once
// A text made of one part over and over, for inputs too long to write out.
#include <string>
#include <string_view>

namespace vask::test {

inline std::string Repeated(std::string_view part, int times) {
  std::string text;
  text.reserve(part.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) text += part;
  return text;
}

}  // namespace vask::test
