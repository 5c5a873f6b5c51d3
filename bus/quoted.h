#pragma once
// How start-up messages show a text the user gave: in single quotes.
#include <string>
#include <string_view>

namespace vask {

inline std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

}  // namespace vask
