#pragma once
#include <string>

#include "platform/clock.h"

namespace vask {

// "[hh:mm:ss] ": the prefix of most log texts, from the local wall clock.
std::string TimeStampPrefix(Clock& clock);

}  // namespace vask
