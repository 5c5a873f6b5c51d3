#include "platform/version.h"

namespace vask {

std::string_view ProjectVersion() {
  return VASK_VERSION;  // the project() version of the top CMakeLists.txt
}

std::string VersionLine(std::string_view program) {
  std::string line(program);
  line += ' ';
  line += ProjectVersion();
  return line;
}

}  // namespace vask
