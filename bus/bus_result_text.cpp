/*
 * Puts a serial result code into words for messages. BusResult is a plain 16-bit integer, so a
 * value outside the table can arrive, and the default case then shows its number.
 */
#include "bus/serial_bus.h"

namespace vask {

std::string BusResultText(BusResult result) {
  switch (result) {
    case bus_result::kOk:
      return "success";
    case bus_result::kNoReply:
      return "no reply within the timeout";
    case bus_result::kBadChecksum:
      return "the reply's checksum is wrong";
    case bus_result::kIncomplete:
      return "a reply without its CR before the timeout";
    case bus_result::kNotOpen:
      return "the port is not open";
    case bus_result::kOpenFailed:
      return "the device cannot be opened";
    case bus_result::kWriteFailed:
      return "the command could not be written";
    case bus_result::kDeviceGone:
      return "the device has gone";
    case bus_result::kBadSpeed:
      return "the device does not support the line speed";
    case bus_result::kNoDevice:
      return "no device is mapped to the slot";
    case bus_result::kBadLineSettings:
      return "the device does not support the data bits, parity or stop bits";
    // A new code in bus_result needs its own case above: the switch runs over an integer, not an
    // enum, so a forgotten code just ends up here.
    default:
      return "result " + std::to_string(result);
  }
}

}  // namespace vask
