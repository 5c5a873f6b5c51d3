#pragma once
// The pass-through frame's commands that end the gateway instead of reaching COM3 ("AA" is no
// module address). Header-only: vask-client knows them too, to tell an ending from a lost
// connection.
#include <array>
#include <cstddef>
#include <string_view>

namespace vask {

inline constexpr std::size_t kFrameCommandStart =
    11;  // after ":", speed, option, reserved, timeout
inline constexpr std::array<std::string_view, 2> kExitCommands = {"$AAEX1", "$AAEX3"};

constexpr bool IsExitCommand(std::string_view command) {
  for (std::string_view exit : kExitCommands) {
    if (command == exit) return true;
  }
  return false;
}

// Whether a frame carries an exit command; whether the gateway serves the frame at all (its
// speed code) is for the gateway to decide.
constexpr bool CarriesExitCommand(std::string_view request) {
  return request.size() > kFrameCommandStart && request.front() == ':' &&
         IsExitCommand(request.substr(kFrameCommandStart));
}

}  // namespace vask
