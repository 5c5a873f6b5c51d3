#include "commands/controller.h"

#include <array>
#include <cstdio>
#include <string>

#include "commands/request.h"
#include "platform/diagnostics.h"
#include "ports/close_client.h"
#include "ports/com_ports.h"
#include "ports/exit_refusal.h"
#include "reply/error_codes.h"
#include "reply/reply.h"
#include "slots/text_fields.h"
#include "state/service_ports.h"

namespace vask {
namespace {

constexpr std::uint32_t kCloseDelayMs = 200;  // lets the "!01" leave before connections close
constexpr std::uint16_t kForwardTimeoutMs = 100;
constexpr std::uint8_t kHiddenModule = 255;

bool ModulePresent(const SlotTable& table, int slot) {
  return IsSlot(slot) && table.slotState[SlotIndex(slot)] == kSlotAnswered;
}

void AnswerFirmware(const Request& r) {
  r.ReplyData(controllerFirmware);
}
void AnswerName(const Request& r) {
  r.ReplyData(controllerName);
}
void AnswerFixedP(const Request& r) {
  r.ReplyData("0");
}

void AnswerCom1State(const Request& r) {
  // As a 32-bit word: occupied (-1) reads FFFFFFFF.
  const auto state =
      static_cast<std::uint32_t>(r.gateway.state.comState[kBackplaneService.stateIndex].load());
  std::array<char, 16> hex{};
  std::snprintf(hex.data(), hex.size(), "%X", state);
  r.ReplyData(hex.data());
}

// Refused, the exit and quit commands answer as they do when refused for their length: a
// client that handles that error knows the gateway goes on.
bool Refused(const Request& r) {
  if (!ExitRefused(r.gateway, kBackplaneTcpPort, r.text)) return false;
  r.Error(error_code::kExitQuitLength);
  return true;
}

void Exit(const Request& r) {
  if (Refused(r)) return;
  r.ReplyData("");
  Gateway& gateway = r.gateway;
  gateway.clock.PauseMs(kCloseDelayMs);
  const char which = r.At(5);
  // Port 10003's record belongs to its worker until that worker has ended.
  if (which == '3' && !EndOtherWorkers(gateway)) return;
  diag::Info("port 10000: the exit command from {} ends the gateway",
             gateway.state.com1ClientAddress);
  if (which == '1')
    CloseClient(gateway, CloseForm::kClient, gateway.state.com1Client, CloseReason::kExit);
  if (which == '3')
    CloseClient(gateway, CloseForm::kClient, gateway.state.com3Client, CloseReason::kExit);
  gateway.app.Exit(0);  // the end: nothing may follow, the records are gone
}

void Quit(const Request& r) {
  if (Refused(r)) return;
  r.ReplyData("");
  Gateway& gateway = r.gateway;
  GatewayState& state = gateway.state;
  gateway.clock.PauseMs(kCloseDelayMs);
  if (!EndOtherWorkers(gateway)) return;  // COM3 and its client are another worker's until then
  // The worker's end closes the sockets left and says so on standard error.
  state.clientSeen = 0;
  CloseComPort(gateway, state.backplanePort);
  CloseComPort(gateway, state.serialPort);
  CloseClient(gateway, CloseForm::kListener,
              state.listenerTable[static_cast<std::size_t>(kBackplaneService.listenerEntry)],
              CloseReason::kQuit);
  CloseClient(gateway, CloseForm::kClient, r.connection, CloseReason::kQuit);
  state.quitRequested = 1;
}

// The fifth character names the slot, the sixth what is asked of it.
void AnswerSlotQuery(const Request& r) {
  const int slot = r.SlotAt(4);
  const bool present = ModulePresent(r.Table(), slot);
  switch (r.At(5)) {
    case 'F':
      if (!present) return r.Error(error_code::kSlotFirmwareAbsent);
      return r.ReplyData(r.Table().firmwareText[SlotIndex(slot)]);
    case 'N':
      if (!present) return r.Error(error_code::kSlotNameAbsent);
      return r.ReplyData(r.Table().moduleName[SlotIndex(slot)].Get());
    default:
      return r.ReplyData("AAAAA");
  }
}

// A module configured while AutoConfig is on is hidden for good: its id stays 255 until the
// next name query reads it again.
std::string SlotListEntry(SlotTable& table, int slot) {
  const std::size_t i = SlotIndex(slot);
  const std::uint8_t id = table.moduleId[i];
  if (id == 0 || id == kHiddenModule) return "FF";
  if (id == 17) return "17";
  if (table.autoConfigEnabled == 1 && table.configState[i] != kConfigDone) {
    table.moduleId[i] = kHiddenModule;
    return "FF";
  }
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "%02d", id);
  return text.data();
}

void ReplySlotList(const Request& r, int firstSlot) {
  std::string entries;
  for (int slot = firstSlot; slot < firstSlot + 4; ++slot) {
    entries += SlotListEntry(r.Table(), slot);
  }
  r.ReplyData(entries);
}

void ReplySlotStates(const Request& r) {
  std::string reply = ">";
  for (const char state : r.Table().slotState) {
    if (state == '\0') break;  // a slot never queried ends the text, as in a C string
    reply.push_back(state);
  }
  r.Reply(reply);
}

void AnswerSlotLists(const Request& r) {
  switch (r.At(4)) {
    case '\0':
      return ReplySlotList(r, 0);
    case '1':
      if (r.Length() != 5) return r.Error(error_code::kSlotList1Length);
      return ReplySlotList(r, 4);
    case '2':
      if (r.Length() != 5) return r.Error(error_code::kSlotStatesLength);
      return ReplySlotStates(r);
    default:
      return r.Error(error_code::kUnknownSlotList);
  }
}

void SelectSlot(const Request& r) {
  const int slot = r.SlotAt(4);
  if (!IsSlot(slot)) return r.Error(error_code::kOPZLength);
  r.Slots().selection.ChooseClientSlot(slot);
  r.ReplyData("");
}

// Any other "$" command goes to the selected module, but only while it answers.
void ForwardToSelected(const Request& r) {
  if (!ModulePresent(r.Table(), r.Slots().selection.DisplaySlot())) {
    return r.Error(error_code::kNoSelectedModule);
  }
  ForwardToSlot(r.gateway, r.connection, std::string(r.text));
}

struct ControllerCommand {
  char letter;
  std::size_t length;  // the length the request must have; 0: the command tests its own
  std::int32_t lengthError;
  void (*answer)(const Request&);
};

constexpr std::array<ControllerCommand, 9> kCommands{{
    {'E', 6, error_code::kExitQuitLength, Exit},
    {'F', 4, error_code::kFirmwareQueryLength, AnswerFirmware},
    {'M', 4, error_code::kNameQueryLength, AnswerName},
    {'O', 4, error_code::kOPZLength, AnswerCom1State},
    {'P', 4, error_code::kOPZLength, AnswerFixedP},
    {'Q', 6, error_code::kExitQuitLength, Quit},
    {'S', 0, 0, AnswerSlotQuery},
    {'T', 0, 0, AnswerSlotLists},
    {'Z', 5, error_code::kOPZLength, SelectSlot},
}};

void DispatchDollarCommand(const Request& r) {
  const char letter = r.At(3);
  for (const ControllerCommand& command : kCommands) {
    if (command.letter != letter) continue;
    if (command.length != 0 && r.Length() != command.length) return r.Error(command.lengthError);
    return command.answer(r);
  }
  ForwardToSelected(r);
}

bool IsLead(char c) {
  return std::string_view("$#@~%").find(c) != std::string_view::npos;
}

}  // namespace

void HandleControllerCommand(Gateway& gateway, PortRecord& connection, std::string_view request) {
  const Request r{gateway, connection, request};
  if (r.Length() == 0) return;  // an empty line gets no answer
  if (r.Length() <= 2) return r.Error(error_code::kTooShort);
  if (request.substr(1, 2) != controllerAddress && request != "~**") {
    return r.Error(error_code::kWrongAddress);
  }
  if (!IsLead(request[0])) return r.Error(error_code::kUnknownLead);
  if (request[0] != '$') return ForwardToSlot(gateway, connection, std::string(request));
  DispatchDollarCommand(r);
}

void ForwardToSlot(Gateway& gateway, PortRecord& connection, std::string command) {
  // Every slot module answers to "00" on the backplane; a "*" address (the broadcast "~**")
  // goes out as it came.
  if (CharAt(command, 1) != '*') {
    for (std::size_t i = 1; i < 3 && i < command.size(); ++i) command[i] = '0';
  }
  // No slot is selected here: the command reaches the platform's selected slot, whichever rule
  // of the slot selection chose it last.
  std::array<char, 128> reply{};
  const auto port = static_cast<ComPort>(gateway.state.backplanePort & 0xFF);
  const BusResult result = Exchange(gateway.bus, port, command, reply, kForwardTimeoutMs);
  if (result != bus_result::kOk) {
    return SendError(gateway.sockets, connection, error_code::kForwardFailed);
  }
  SendReply(gateway.sockets, connection, reply.data());
}

}  // namespace vask
