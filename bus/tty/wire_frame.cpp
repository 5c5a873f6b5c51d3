/*
 * Wraps a command for a tty line and unwraps the reply, both in the caller's buffers. Going out,
 * the address is swapped before the sum is taken; coming back, the sum is checked and cut off
 * before the address is restored. Both sums therefore cover the characters as they travel on the
 * wire.
 */
#include "bus/tty/wire_frame.h"

#include <algorithm>
#include <cctype>

#include "bus/byte_sum.h"

namespace vask::tty {
namespace {

constexpr Address kBackplaneAddress{'0', '0'};

// Characters 2-3 of text, when it has them, are from; they become to.
void SwapAddress(std::span<char> text, const Address& from, const Address& to) {
  // Any other address, such as the "**" of a broadcast, stays as it is.
  if (text.size() >= 3 && text[1] == from[0] && text[2] == from[1]) {
    text[1] = to[0];
    text[2] = to[1];
  }
}

bool SameHexDigit(char a, char b) {
  return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
}

}  // namespace

std::array<char, 2> ChecksumOf(std::string_view text) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  const unsigned sum = ByteSum(text);
  // A sum of 26 gives digits 1 and 10, so "1A"; one above 255 would index past kHex.
  return {kHex[sum / 16], kHex[sum % 16]};
}

[[gnu::hot]] std::string_view FrameCommand(std::string_view command, const Framing& framing,
                                           std::span<char> room) {
  const std::span<char> text = room.first(command.size());
  std::copy(command.begin(), command.end(), text.begin());
  if (framing.address) SwapAddress(text, kBackplaneAddress, *framing.address);
  std::size_t size = text.size();
  if (framing.checksum) {
    const auto sum = ChecksumOf(std::string_view(text.data(), text.size()));
    room[size++] = sum[0];
    room[size++] = sum[1];
  }
  room[size++] = '\r';
  return {room.data(), size};
}

BusResult UnframeAddedReply(std::span<char>& line, const Framing& framing) {
  if (framing.checksum) {
    // On a shorter line, size() - 2 would wrap around.
    if (line.size() < 2) return bus_result::kBadChecksum;
    const std::string_view body(line.data(), line.size() - 2);
    const auto expected = ChecksumOf(body);
    if (!SameHexDigit(expected[0], line[line.size() - 2]) ||
        !SameHexDigit(expected[1], line[line.size() - 1])) {
      return bus_result::kBadChecksum;
    }
    // Reached only on a match: after a bad checksum the caller's line keeps its full length.
    line = line.first(body.size());
  }
  if (framing.address) SwapAddress(line, *framing.address, kBackplaneAddress);
  return bus_result::kOk;
}

}  // namespace vask::tty
