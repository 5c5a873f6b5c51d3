/*
 * Turns a port state into a static string, which callers never free but must check for nullptr.
 */
#include "state/com_state_text.h"

#include "state/gateway_state.h"

namespace vask {

const char* ComStateText(std::int32_t state) {
  switch (state) {
    case COM_OPENED:
      return "Opened";
    case COM_CLOSED:
      return "Closed";
    case COM_OCCUPIED:
      return "Occupied";
    default:
      return nullptr;
  }
}

}  // namespace vask
