#include "bus/tty/wire_frame.h"

#include <cctype>

#include "bus/byte_sum.h"

namespace vask::tty {
namespace {

constexpr Address kBackplaneAddress{'0', '0'};

// Characters 2-3 of text, when it has them, are from; they become to.
void SwapAddress(std::string& text, const Address& from, const Address& to) {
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
  return {kHex[sum / 16], kHex[sum % 16]};
}

std::string FrameCommand(std::string_view command, const Framing& framing) {
  std::string wire(command);
  if (framing.address) SwapAddress(wire, kBackplaneAddress, *framing.address);
  if (framing.checksum) {
    const auto sum = ChecksumOf(wire);
    wire.append(sum.begin(), sum.end());
  }
  wire.push_back('\r');
  return wire;
}

BusResult UnframeReply(std::string& line, const Framing& framing) {
  if (framing.checksum) {
    if (line.size() < 2) return bus_result::kBadChecksum;
    const std::string_view body = std::string_view(line).substr(0, line.size() - 2);
    const auto expected = ChecksumOf(body);
    if (!SameHexDigit(expected[0], line[line.size() - 2]) ||
        !SameHexDigit(expected[1], line[line.size() - 1])) {
      return bus_result::kBadChecksum;
    }
    line.resize(body.size());
  }
  if (framing.address) SwapAddress(line, *framing.address, kBackplaneAddress);
  return bus_result::kOk;
}

}  // namespace vask::tty
