#pragma once
// One port-10000 request on its way through the handlers, with the connection its answer goes to.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "context/gateway_context.h"
#include "reply/reply.h"
#include "slots/text_fields.h"

namespace vask {

struct Request {
  Gateway& gateway;
  PortRecord& connection;
  std::string_view text;

  std::size_t Length() const { return text.size(); }
  char At(std::size_t position) const { return CharAt(text, position); }
  // The slot named by the character at position ('0' to '7'); any other value when it names none.
  int SlotAt(std::size_t position) const { return At(position) - '0'; }
  // The fixed field of count characters at position, read as hexadecimal; none when it holds
  // no hex digit, which is refused: a typo must not store 0.
  std::optional<std::uint32_t> HexArgument(std::size_t position, std::size_t count) const {
    return ReadHexField(CopyField(text, position, count));
  }
  SlotContext& Slots() const { return gateway.slots; }
  SlotTable& Table() const { return gateway.slots.table; }
  SlotIoStore& Store() const { return gateway.slots.store; }

  void Reply(std::string_view reply) const { SendReply(gateway.sockets, connection, reply); }
  // "!01" followed by the data: the data reply of a controller or extended command.
  void ReplyData(std::string_view data) const {
    std::string reply = "!";
    reply.append(controllerAddress).append(data);
    Reply(reply);
  }
  void Error(std::int32_t code) const { SendError(gateway.sockets, connection, code); }
};

}  // namespace vask
