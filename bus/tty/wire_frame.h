#pragma once
// How a command travels on a tty line and how its reply comes back: an optional module address
// in place of the backplane's "00", an optional checksum, and the CR.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bus/serial_bus.h"
#include "bus/tty/tty_config.h"

namespace vask::tty {

struct Framing {
  // Goes in place of "00" (characters 2-3) of the command; "00" goes back in place of it in the
  // reply. Lets a line of addressed modules stand in for the backplane's selected slot.
  std::optional<Address> address;
  bool checksum = false;  // exchange option 1
};

// Two upper-case hex digits of the byte sum modulo 256.
std::array<char, 2> ChecksumOf(std::string_view text);

// What the framing adds to a command at most: the checksum and the CR.
inline constexpr std::size_t kFramingBytes = 3;

// The bytes that go on the wire, CR included, written into room, which has space for
// command.size() + kFramingBytes of them.
std::string_view FrameCommand(std::string_view command, const Framing& framing,
                              std::span<char> room);

// The work of UnframeReply for a framing that adds anything.
BusResult UnframeAddedReply(std::span<char>& line, const Framing& framing);

// Turns the line read before the CR into the caller's reply in place, line narrowed to it;
// kBadChecksum when the checksum mode's last two characters do not match the rest. The plain
// framing has nothing to undo.
inline BusResult UnframeReply(std::span<char>& line, const Framing& framing) {
  if (!framing.address && !framing.checksum) return bus_result::kOk;
  return UnframeAddedReply(line, framing);
}

}  // namespace vask::tty
