#pragma once
// The serial contract: the five operations through which every exchange with a slot module or
// the COM3 device passes. Nothing else in the program touches a serial device.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace vask {

using ComPort = std::uint8_t;     // COM number: 1 the backplane, 3 the RS-232/485 port
using BusResult = std::uint16_t;  // 0 success, anything else a failure (see bus_result)

// Result codes of the serial contract, one line of meaning each.
namespace bus_result {
inline constexpr BusResult kOk = 0;
inline constexpr BusResult kNoReply = 7;       // nothing arrived within the timeout (or too late)
inline constexpr BusResult kBadChecksum = 8;   // checksum mode: the reply's checksum is wrong
inline constexpr BusResult kIncomplete = 15;   // bytes arrived but no CR before the timeout
inline constexpr BusResult kNotOpen = 20;      // the port was never opened or has been closed
inline constexpr BusResult kOpenFailed = 21;   // the device cannot be opened (missing, held, busy)
inline constexpr BusResult kWriteFailed = 22;  // the command could not be written completely
inline constexpr BusResult kDeviceGone = 23;  // the device vanished (the next exchange re-opens it)
inline constexpr BusResult kBadSpeed = 24;    // the line speed is not supported by the device
inline constexpr BusResult kNoDevice = 25;    // backplane: no device is mapped to the selected slot
inline constexpr BusResult kBadLineSettings = 26;  // data bits, parity or stop-bit code unsupported
}  // namespace bus_result

// The meaning of a result code in words, for an operator ("the device cannot be opened"); a
// code outside the table reads "result N".
std::string BusResultText(BusResult result);

// Exchange options understood by Send_Receive_Cmd; any other value acts as kPlain.
namespace exchange_option {
inline constexpr std::uint16_t kPlain = 0;
// Two upper-case hex digits of the command's byte sum (mod 256) go out before the CR; the
// reply's last two characters are checked the same way and removed.
inline constexpr std::uint16_t kChecksum = 1;
}  // namespace exchange_option

class SerialBus {
 public:
  virtual ~SerialBus() = default;

  virtual BusResult Open_Com(ComPort port, std::uint32_t baud, std::uint8_t dataBits,
                             std::uint8_t parity, std::uint8_t stopBits) = 0;
  virtual BusResult Change_Config(ComPort port, std::uint32_t baud, std::uint8_t dataBits,
                                  std::uint8_t parity, std::uint8_t stopBits) = 0;
  // Sends command (no terminator) and waits at most timeoutMs for the reply. On kOk the reply
  // buffer holds the answer as a NUL-terminated text without its CR, ended before any other CR
  // or LF and cut to reply.size() - 1 characters; on any other result it holds an empty text.
  // `written` is the library's own 16-bit value, which no caller reads.
  virtual BusResult Send_Receive_Cmd(ComPort port, std::string_view command, std::span<char> reply,
                                     std::uint16_t timeoutMs, std::uint16_t option,
                                     std::uint16_t& written) = 0;
  virtual BusResult Close_Com(ComPort port) = 0;  // harmless on a closed port
  // The backplane exchanges that follow reach the module in this slot, until the next call.
  virtual void ChangeSlotToB5X(std::uint8_t slot) = 0;
  // The program is ending: a running exchange ends early and every later one at once, with
  // kNoReply. Safe from any thread, while another is inside an exchange. The failure: a running
  // exchange cannot be cut short and runs to its timeout (later ones still end at once).
  virtual Result<void> CancelExchanges() { return {}; }
};

// One exchange through Send_Receive_Cmd; the library's `written` value, which nothing reads,
// stays here.
inline BusResult Exchange(SerialBus& bus, ComPort port, std::string_view command,
                          std::span<char> reply, std::uint16_t timeoutMs,
                          std::uint16_t option = exchange_option::kPlain) {
  std::uint16_t written = 0;
  return bus.Send_Receive_Cmd(port, command, reply, timeoutMs, option, written);
}

}  // namespace vask
