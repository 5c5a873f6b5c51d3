#include "commands/extended.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "bus/byte_sum.h"
#include "commands/controller.h"
#include "commands/request.h"
#include "reply/error_codes.h"
#include "reply/reply.h"
#include "slots/channel_config.h"
#include "slots/slot_scan.h"
#include "slots/text_fields.h"

namespace vask {
namespace {

// Positions below count from 0: the sixth character of "~01HZ3" is at position 5.
constexpr std::size_t kSlotPosition = 5;
constexpr std::size_t kArgumentPosition = 6;
constexpr std::size_t kMinDownloadLength = 15;     // the fields of a shorter download overlap
constexpr std::uint8_t kConfigStateHidden = 0x80;  // ~01HZ while AutoConfig is off

// Results of VerifyChannelRecord.
constexpr int kRecordGood = 0;
constexpr int kLengthMismatch = 12;
constexpr int kChecksumMismatch = 13;

// Everything not answered here is the controller's.
void PassOn(const Request& r) {
  HandleControllerCommand(r.gateway, r.connection, r.text);
}

std::string Hex(unsigned value, int digits) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%0*X", digits, value);
  return text.data();
}

// The slot character as a slot 0..7; a missing character or one below "0" gives none.
std::optional<int> SlotOf(const Request& r) {
  const int slot = HexDigitValue(r.At(kSlotPosition));
  if (!IsSlot(slot)) return std::nullopt;
  return slot;
}

// Answers a SlotIO.io write that stored nothing; true when it failed. The file could not be
// used (5016), or the value does not fit its record or the slot's block (5017).
bool WriteFailed(const Request& r, int result) {
  if (result == store_result::kOk) return false;
  r.Error(result == store_result::kFailed ? error_code::kStoreFailed : error_code::kValueTooLarge);
  return true;
}

// Answers a SlotIO.io read of a file that could not be used; true when it failed. A channel
// outside the slot's block is no failure: it simply has no record.
bool ReadFailed(const Request& r, int result) {
  if (result != store_result::kFailed) return false;
  r.Error(error_code::kStoreFailed);
  return true;
}

// The sum of the character codes, modulo 256.
char CodedCharacter(std::string_view request, std::size_t position) {
  return static_cast<char>(HexFieldAt(request, position, 2));
}

// Appends a field the way a C text joins it: a NUL (a character code of 00) ends it.
void AppendAsText(std::string& record, std::string_view piece) {
  record.append(piece.substr(0, piece.find('\0')));
}

// Rebuilds the record of a download request (n at least 15) into record and checks its
// checksum and declared length. A failure sets status (4, 5 or 6); the caller keeps status
// apart from channelStatus until the record is stored. Request positions: declared length
// 6-7, first character's code 8-9, middle 10 to n-6, reply lead's code n-5 to n-4, last
// character n-3, checksum n-2 to n-1.
int VerifyChannelRecord(std::string_view request, std::string& record, std::uint8_t& status) {
  const std::size_t n = request.size();
  const std::uint32_t declaredLength = HexFieldAt(request, 6, 2);
  const char first = CodedCharacter(request, 8);
  const char replyLead = CodedCharacter(request, n - 5);
  if (replyLead != '!' && replyLead != '>') status = kChannelBadReplyLead;

  record.clear();
  AppendAsText(record, std::string_view(&first, 1));
  AppendAsText(record, CopyField(request, 10, n - kMinDownloadLength));
  AppendAsText(record, std::string_view(&replyLead, 1));
  AppendAsText(record, CopyField(request, n - 3, 1));

  if (ByteSum(record) != HexFieldAt(request, n - 2, 2)) {
    status = kChannelNoReply;
    return kChecksumMismatch;
  }
  if (declaredLength != record.size()) {
    status = kChannelBadLength;
    return kLengthMismatch;
  }
  return kRecordGood;
}

// The declared length, the two character codes and the checksum each hold a hex digit.
bool DownloadFieldsReadable(const Request& r) {
  const std::size_t n = r.Length();
  for (const std::size_t position : {std::size_t{6}, std::size_t{8}, n - 5, n - 2}) {
    if (!r.HexArgument(position, 2)) return false;
  }
  return true;
}

// Group "A": AutoConfig.

void ReplaySlot(const Request& r) {
  const auto slot = SlotOf(r);
  if (!slot) return r.Error(error_code::kBadSlot);
  // The slot report is the only reply.
  if (auto report = ConfigureSlotChannels(r.Slots(), *slot, ReportChoice::kGive)) r.Reply(*report);
}

void QueryAutoConfig(const Request& r) {
  if (CopyField(r.text, 5, 2) != "TG") return r.Error(error_code::kAutoConfigForm);
  const bool on = GetAutoConfig(r.Slots().settings);
  r.Table().autoConfigEnabled = on ? 1 : 0;
  r.ReplyData(on ? "1" : "0");
}

// Switching on replays every slot's stored configuration, switching off rereads every slot.
// Each slot leaves its start-up state just before its run, so that its stored records are
// sent and the slot lists show it. A setting that cannot be stored changes nothing.
void SwitchAutoConfig(const Request& r) {
  if (CopyField(r.text, 5, 2) != "TO") return r.Error(error_code::kAutoConfigForm);
  const bool on = r.At(7) == '1';
  SlotContext& slots = r.Slots();
  if (!SetAutoConfig(slots.settings, on)) return r.Error(error_code::kStoreFailed);
  slots.table.autoConfigEnabled = on ? 1 : 0;
  for (int slot = 0; slot < slotCount; ++slot) {
    if (on) {
      slots.table.configState[SlotIndex(slot)] = kConfigDone;
      ConfigureSlotChannels(slots, slot, ReportChoice::kNone);
    } else {
      RefreshSlot(slots, slot);
    }
  }
  r.ReplyData("");
}

void HandleAutoConfig(const Request& r) {
  if (r.At(4) != 'U') return r.Error(error_code::kNotAU);
  switch (r.Length()) {
    case 6:
      return ReplaySlot(r);
    case 7:
      return QueryAutoConfig(r);
    case 8:
      return SwitchAutoConfig(r);
    default:
      return r.Error(error_code::kAutoConfigLength);
  }
}

// Group "C" and the "F" row of group "H": firmware words.

void WriteFirmwareWord(const Request& r, int slot) {
  if (r.Length() != 10) return r.Error(error_code::kFirmwareWordLength);
  const auto word = r.HexArgument(kArgumentPosition, 4);
  if (!word) return r.Error(error_code::kMalformed);
  if (WriteFailed(r, r.Store().WriteStoredFirmware(slot, static_cast<std::uint16_t>(*word)))) {
    return;
  }
  r.ReplyData("");
}

void HandleStoredFirmware(const Request& r) {
  if (r.Length() == 4) return PassOn(r);  // a module command
  const auto slot = SlotOf(r);
  if (!slot) return r.Error(error_code::kBadSlot);
  if (r.At(4) != 'F') return;  // no reply at all
  if (r.Length() != 6) return WriteFirmwareWord(r, *slot);
  std::uint16_t word = 0;
  if (ReadFailed(r, r.Store().ReadStoredFirmware(*slot, word))) return;
  r.ReplyData(Hex(word, 4));
}

void LiveFirmware(const Request& r, int slot) {
  if (r.Length() != 6) return WriteFirmwareWord(r, slot);
  r.ReplyData(Hex(r.Table().firmwareVersion[SlotIndex(slot)], 4));
}

// Group "H": the slot's configuration, one function per letter.

void DownloadRecord(const Request& r, int slot) {
  SlotTable& table = r.Table();
  const std::size_t i = SlotIndex(slot);
  const int cursor = table.channelCursor;
  if (table.downloadMode[i] != 1) return r.Error(error_code::kNotDownloading);
  if (cursor > table.channelCount[i]) return r.Error(error_code::kCursorPastCount);
  if (r.Length() < kMinDownloadLength || !DownloadFieldsReadable(r)) {
    return r.Error(error_code::kMalformed);
  }
  if (cursor < 1 || cursor > kMaxStoredChannel) return r.Error(error_code::kValueTooLarge);

  std::uint8_t& status = table.channelStatus[i][static_cast<std::size_t>(cursor)];
  std::uint8_t checkedStatus = status;
  std::string record;
  // A record that fails its check is stored all the same; only its status tells.
  VerifyChannelRecord(r.text, record, checkedStatus);
  if (WriteFailed(r, r.Store().WriteStoredChannelRecord(slot, cursor, record))) return;
  status = checkedStatus;
  r.Reply("!" + Hex(static_cast<unsigned>(cursor), 2));
  ++table.channelCursor;
}

void StartDownload(const Request& r, int slot) {
  if (r.Length() != 6) return r.Error(error_code::kDownloadLength);
  r.Table().downloadMode[SlotIndex(slot)] = 1;
  r.Table().channelCursor = 1;
  r.ReplyData("");
}

void EndDownload(const Request& r, int slot) {
  if (r.Length() != 6) return r.Error(error_code::kDownloadLength);
  SlotTable& table = r.Table();
  table.downloadMode[SlotIndex(slot)] = 0;
  table.channelCursor = 1;
  r.ReplyData("");
  // A slot still in its start-up state would be skipped: the finished download goes to the
  // module now, and the slot takes part in later runs.
  table.configState[SlotIndex(slot)] = kConfigDone;
  ConfigureSlotChannels(r.Slots(), slot, ReportChoice::kNone);
}

void QueryRecord(const Request& r, int slot) {
  if (r.Length() != 8) return r.Error(error_code::kRecordQuery);
  const auto number = r.HexArgument(kArgumentPosition, 2);
  if (!number) return r.Error(error_code::kMalformed);
  const auto channel = static_cast<int>(*number);  // 0..255
  std::string record;
  if (ReadFailed(r, r.Store().ReadStoredChannelRecord(slot, channel, record))) return;
  if (record.size() < kMinRecordLength) return r.Error(error_code::kRecordQuery);
  std::uint16_t stored = 0;
  if (ReadFailed(r, r.Store().ReadStoredChannelStatus(slot, channel, stored))) return;

  std::uint8_t& status = r.Table().channelStatus[SlotIndex(slot)][channel];
  status = static_cast<std::uint8_t>(stored & 0xFF);
  r.Reply("!" + Hex(channel, 2) + Hex(static_cast<unsigned>(record.size()), 2) + record +
          Hex(ByteSum(record), 2) + "S" + Hex(status, 1));
}

void StoredName(const Request& r, int slot) {
  if (r.Length() != 6) return r.Error(error_code::kStoredNameLength);
  std::string name;
  if (ReadFailed(r, r.Store().ReadStoredModuleName(slot, name))) return;
  r.ReplyData(name);
}

void LiveName(const Request& r, int slot) {
  if (r.Length() != 6) return r.Error(error_code::kAutoConfigForm);
  r.ReplyData(r.Table().moduleName[SlotIndex(slot)].Get());
}

void WriteName(const Request& r, int slot) {
  const std::string_view name = CopyField(r.text, kArgumentPosition, r.Length());
  if (WriteFailed(r, r.Store().WriteStoredModuleName(slot, name))) return;
  r.ReplyData("");
}

void ChannelCount(const Request& r, int slot) {
  if (r.Length() == 6) {
    std::uint16_t count = 0;
    if (ReadFailed(r, r.Store().ReadStoredChannelCount(slot, count))) return;
    return r.ReplyData(Hex(count, 2));
  }
  if (r.Length() != 8) return r.Error(error_code::kChannelCountLength);
  const auto argument = r.HexArgument(kArgumentPosition, 2);
  if (!argument) return r.Error(error_code::kMalformed);
  const auto count = static_cast<std::uint16_t>(*argument);
  if (count > kMaxStoredChannel) return r.Error(error_code::kValueTooLarge);
  if (WriteFailed(r, r.Store().WriteStoredChannelCount(slot, count))) return;
  r.Table().channelCount[SlotIndex(slot)] = count;
  r.ReplyData("");
}

void ConfigState(const Request& r, int slot) {
  if (r.Length() != 6) return r.Error(error_code::kConfigStateLength);
  const SlotTable& table = r.Table();
  const std::uint8_t state =
      table.autoConfigEnabled != 0 ? table.configState[SlotIndex(slot)] : kConfigStateHidden;
  r.ReplyData(Hex(state, 2));
}

struct SlotCommand {
  char letter;
  void (*handle)(const Request&, int slot);
};

constexpr std::array<SlotCommand, 11> kSlotCommands = {{
    {'C', DownloadRecord},
    {'E', EndDownload},
    {'F', LiveFirmware},
    {'G', QueryRecord},
    {'M', StoredName},
    {'N', LiveName},
    {'O', WriteName},
    {'R', [](const Request&, int) {}},  // no reply at all
    {'S', StartDownload},
    {'T', ChannelCount},
    {'Z', ConfigState},
}};

void HandleSlotConfiguration(const Request& r) {
  const auto slot = SlotOf(r);
  if (!slot) return r.Error(error_code::kBadSlot);
  for (const SlotCommand& command : kSlotCommands) {
    if (command.letter == r.At(4)) return command.handle(r, *slot);
  }
  PassOn(r);  // ~01HD3 and the like are module commands
}

}  // namespace

void HandleExtendedCommand(Gateway& gateway, PortRecord& connection, std::string_view request) {
  const Request r{gateway, connection, request};
  if (r.At(0) == '$') {
    if (r.Length() == 5 && r.At(3) == 'E') return r.ReplyData("");
    return PassOn(r);
  }
  if (r.At(0) == '~') {
    switch (r.At(3)) {
      case 'A':
        return HandleAutoConfig(r);
      case 'C':
        return HandleStoredFirmware(r);
      case 'H':
        return HandleSlotConfiguration(r);
      default:
        break;
    }
  }
  PassOn(r);
}

}  // namespace vask
