#pragma once
// The texts of a COM port's state, as the status window and the status page show them.
#include <cstdint>

namespace vask {

// "Opened", "Closed" or "Occupied"; none for a value outside the three.
const char* ComStateText(std::int32_t state);

}  // namespace vask
