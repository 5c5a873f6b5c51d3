#include "slots/slot_scan.h"

#include <array>
#include <string_view>

#include "slots/text_fields.h"

namespace vask {
namespace {

constexpr std::uint16_t kNameTimeoutMs = 50;  // short: empty slots are scanned quickly
constexpr std::uint16_t kFirmwareTimeoutMs = 100;
constexpr std::uint16_t kNotAnAnswer = 15;  // the library succeeded, the reply is no "!" answer

using ReplyBuffer = std::array<char, 128>;

// An exchange with the selected slot's module on the slot bus, into an emptied reply.
BusResult AskModule(SlotContext& slots, std::string_view command, ReplyBuffer& reply,
                    std::uint16_t timeoutMs) {
  reply[0] = '\0';
  const SlotSelection::ProbeExchange probe(slots.selection);
  return Exchange(slots.bus, slots.Port(), command, reply, timeoutMs);
}

std::string_view FieldText(std::string_view reply) {
  return CopyField(reply, 3, kFieldTextMax);  // the text after "!" and the address
}

void MarkSilent(SlotTable& table, int slot) {
  const std::size_t i = SlotIndex(slot);
  table.moduleId[i] = 0;
  table.slotState[i] = kSlotSilent;
  table.moduleName[i].Set(" ");
}

// Characters 7 and 8 of the reply (name characters 4 and 5); a missing one counts as 0. For two
// decimal digits this gives their value, since 10 * 48 + 48 + 240 is a multiple of 256.
std::uint8_t ModuleIdOf(std::string_view reply) {
  const unsigned c7 = static_cast<unsigned char>(CharAt(reply, 6));
  const unsigned c8 = static_cast<unsigned char>(CharAt(reply, 7));
  return static_cast<std::uint8_t>((10 * c7 + c8 + 240) % 256);
}

// Reply characters 4-5 and 7-8 are the hex digits of "A2.04"; a seven-character reply has one
// low digit, and a missing digit counts as 0.
std::uint16_t FirmwareVersionOf(std::string_view reply) {
  const auto digit = [&](std::size_t position) {
    return position < reply.size() ? HexDigitValue(reply[position]) : 0;
  };
  const int high = 16 * digit(3) + digit(4);
  const int low = reply.size() == 7 ? digit(6) : 16 * digit(6) + digit(7);
  return static_cast<std::uint16_t>(256 * high + low);
}

}  // namespace

std::uint16_t ReadModuleName(SlotContext& slots, int slot) {
  slots.selection.Probe(slot);
  ReplyBuffer buffer;
  const std::uint16_t result = AskModule(slots, "$00M", buffer, kNameTimeoutMs);
  const std::string_view reply(buffer.data());
  if (result != bus_result::kOk || CharAt(reply, 0) != '!') {
    MarkSilent(slots.table, slot);
    return result != bus_result::kOk ? result : kNotAnAnswer;
  }
  const std::size_t i = SlotIndex(slot);
  slots.table.moduleId[i] = ModuleIdOf(reply);
  slots.table.slotState[i] = kSlotAnswered;
  slots.table.moduleName[i].Set(FieldText(reply));
  return bus_result::kOk;
}

std::uint16_t ReadModuleFirmware(SlotContext& slots, int slot) {
  slots.selection.Probe(slot);
  ReplyBuffer buffer;
  const std::uint16_t result = AskModule(slots, "$00F", buffer, kFirmwareTimeoutMs);
  if (result != bus_result::kOk) return result;
  const std::string_view reply(buffer.data());
  const std::size_t i = SlotIndex(slot);
  slots.table.firmwareText[i] = FieldText(reply);
  slots.table.firmwareVersion[i] = FirmwareVersionOf(reply);
  return bus_result::kOk;
}

void ScanSlots(SlotContext& slots) {
  slots.table.slotState[0] = kSlotSilent;
  slots.table.moduleId[0] = 255;
  for (int slot = 1; slot < slotCount; ++slot) {
    slots.selection.Probe(slot);
    if (ReadModuleName(slots, slot) == bus_result::kOk) ReadModuleFirmware(slots, slot);
  }
  // The client's choice again, as after a refresh: its forwarded commands must reach the
  // module it chose, not the last slot probed.
  slots.selection.ReturnToClientSlot();
}

void RefreshSlot(SlotContext& slots, int slot) {
  if (ReadModuleName(slots, slot) == bus_result::kOk) ReadModuleFirmware(slots, slot);
  slots.selection.ReturnToClientSlot();
}

}  // namespace vask
