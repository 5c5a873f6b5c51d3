#include "passthrough/pass_through.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "passthrough/baud_rate_table.h"
#include "passthrough/exit_commands.h"
#include "platform/diagnostics.h"
#include "ports/close_client.h"
#include "ports/exit_refusal.h"
#include "reply/error_codes.h"
#include "reply/reply.h"
#include "slots/text_fields.h"

namespace vask {
namespace {

constexpr std::uint16_t kDefaultTimeoutMs = 300;
constexpr std::size_t kAnswerSize = 512;  // 511 characters and the terminating NUL

// The frame's numbers after the ":": the speed code, the exchange option and the timeout.
struct FrameFields {
  std::uint32_t baudCode = 0;
  std::uint16_t option = 0;
  std::uint16_t timeoutMs = kDefaultTimeoutMs;
};

// Characters 1-2, 3-4 and 7-10 in hex; 5-6 hold a reserved byte that nothing uses.
FrameFields ReadFrameFields(std::string_view request) {
  // The usual frame has hex digits in all ten places: one number of 40 bits, read in one pass.
  if (const std::optional<std::uint64_t> all = HexDigitsAt(request, 1, 10)) {
    return {static_cast<std::uint32_t>(*all >> 32), static_cast<std::uint16_t>(*all >> 24 & 0xFF),
            static_cast<std::uint16_t>(*all & 0xFFFF)};
  }
  return {HexFieldAt(request, 1, 2), static_cast<std::uint16_t>(HexFieldAt(request, 3, 2)),
          static_cast<std::uint16_t>(HexFieldAt(request, 7, 4, kDefaultTimeoutMs))};
}

// "?" and the command's characters 1 and 2 as the text "?%s" takes them: a NUL ends them, and
// so does a line end, which the command may hold but a reply may not. Cold: a device that
// answers never comes here, and the request's code stays in fewer cache lines.
[[gnu::cold]] void SendNoAnswer(Gateway& gateway, PortRecord& connection,
                                std::string_view command) {
  std::string_view address = CopyField(command, 1, 2);
  address = address.substr(0, address.find_first_of(std::string_view("\0\r\n", 3)));
  std::array<char, 3> text{'?'};
  std::copy(address.begin(), address.end(), text.begin() + 1);
  SendReply(gateway.sockets, connection, std::string_view(text.data(), address.size() + 1));
}

// The device's answer, or "?" and the command's address when it gave none. Sent like every
// composed reply: a client that does not read its answers must not stall the other port.
void SendAnswer(Gateway& gateway, PortRecord& connection, std::string_view command,
                std::span<char, kAnswerSize> answer) {
  // Whatever the library left, the answer ends inside the buffer: its last place is looked at
  // only by an answer that reaches it.
  const auto* nul = static_cast<const char*>(std::memchr(answer.data(), '\0', kAnswerSize - 1));
  const std::size_t length =
      nul != nullptr ? static_cast<std::size_t>(nul - answer.data()) : kAnswerSize - 1;
  if (length == 0) {
    SendNoAnswer(gateway, connection, command);
    return;
  }
  answer[length] = '\r';  // the line's end where the text's NUL was: no copy to add it
  SendReplyLine(gateway.sockets, connection, std::span<const char>(answer.data(), length + 1));
}

// An exit command has no reply, so a refused one has none either; it never reaches COM3. Cold:
// it comes once in the gateway's life.
[[gnu::cold]] void ServeExitCommand(Gateway& gateway, PortRecord& connection,
                                    std::string_view command) {
  if (ExitRefused(gateway, connection.tcpPort, command)) return;
  if (!EndOtherWorkers(gateway)) return;  // another worker is ending the gateway
  diag::Info("port 10003: the exit command from {} ends the gateway",
             gateway.state.com3ClientAddress);
  CloseBothClientsAndExit(gateway);
}

}  // namespace

// A frame that cannot be served (no ":" or a baud code beyond the table) is refused before
// anything reaches COM3, the line settings included; an exit command in it is not obeyed.
[[gnu::hot]] void HandlePassThrough(Gateway& gateway, PortRecord& connection,
                                    std::string_view request) {
  const FrameFields fields = ReadFrameFields(request);
  if (CharAt(request, 0) != ':' || fields.baudCode >= BaudRateTable.size()) {
    SendError(gateway.sockets, connection, error_code::kBadFrame);
    return;
  }
  // The serial library takes the COM number as its low 8 bits.
  const auto port = static_cast<ComPort>(gateway.state.serialPort.load() & 0xFF);
  gateway.bus.Change_Config(port, BaudRateTable[fields.baudCode], 8, 0, 0);
  const std::string_view command = CopyField(request, kFrameCommandStart, request.size());
  if (IsExitCommand(command)) {
    ServeExitCommand(gateway, connection, command);
    return;
  }
  // Not cleared: the library writes its answer as a NUL-terminated text, an empty one when it
  // has none.
  std::array<char, kAnswerSize> answer;
  answer.front() = '\0';  // an exchange that writes nothing has no answer
  Exchange(gateway.bus, port, command, answer, fields.timeoutMs, fields.option);
  SendAnswer(gateway, connection, command, answer);
}

}  // namespace vask
