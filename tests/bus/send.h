#pragma once
// One exchange as the tests write it: the result and the reply text together.
#include <string>
#include <string_view>
#include <vector>

#include "bus/serial_bus.h"

namespace vask::test {

struct Exchange {
  BusResult result;
  std::string reply;
};

inline Exchange Send(SerialBus& bus, ComPort port, std::string_view command,
                     std::uint16_t timeoutMs = 2000, std::uint16_t option = exchange_option::kPlain,
                     std::size_t replySize = 128) {
  std::vector<char> reply(replySize, 'x');
  const BusResult result = vask::Exchange(bus, port, command, reply, timeoutMs, option);
  return {result, reply.data()};
}

}  // namespace vask::test
