/*
 * Parses a command line into one subcommand and carries it out on the slot file, turning each
 * outcome into an exit code. RunSlotIo binds the options of all subcommands to a single Args, lets
 * CLI11 check ranges and required values, and then calls the Tool method of the subcommand that
 * was given. The editing methods pass a small write function to Store, which opens the store, runs
 * it and maps the store's result to a message and a code. Results go to the output stream, errors
 * and notes to the error stream.
 */
#include "tools/slotio/slotio_tool.h"

#include <fcntl.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <functional>
#include <ostream>

#include "platform/descriptor_io.h"
#include "platform/record_file.h"
#include "platform/regular_file.h"
#include "platform/unique_fd.h"
#include "platform/version.h"
#include "slots/slot_io_store.h"
#include "state/slot_table.h"
#include "tools/slotio/stored_slot.h"

namespace vask::tools {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProgram = "vask-slotio";
using slotio_exit::kDone;
using slotio_exit::kFileFailed;
using slotio_exit::kUsage;

// One set of values shared by all subcommands; a field that the chosen subcommand does not bind
// keeps its default. The -1 defaults lie outside the ranges the parser accepts, so they can only
// mean that the option was not given.
struct Args {
  std::string path;
  int slot = -1;  // dump: every slot
  bool json = false;
  bool ifMissing = false;  // init: a file that exists already is no failure
  int channel = 1;
  std::string text;
  int count = 0;
  std::string firmware;
  int status = -1;  // set-record: leave the status as it is
};

class Tool {
 public:
  Tool(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  int Init(const Args& a) {
    std::error_code ignored;
    // symlink_status does not follow links, so a symbolic link whose target is gone still counts
    // as existing and is not replaced.
    if (fs::symlink_status(a.path, ignored).type() != fs::file_type::not_found) {
      if (a.ifMissing) return kDone;
      return Fail(a.path + " exists already; it is left as it is");
    }
    const Result<UniqueFd> fd = CreateNewFile(a.path, 0644);
    if (!fd) return Fail("cannot create " + a.path + ": " + fd.Error());
    // Zero bytes throughout: every record empty.
    if (const Result<void> sized =
            WriteAll(fd->Get(), std::string(static_cast<std::size_t>(kSlotIoFileSize), '\0'));
        !sized) {
      // A partly written file must not stay behind: the next init would find it and refuse to make
      // a new one.
      fs::remove(a.path, ignored);
      return Fail("cannot size " + a.path + ": " + sized.Error());
    }
    out_ << "made " << a.path << " (" << kSlotIoFileSize << " zero bytes)\n";
    return kDone;
  }

  // Reads through a file system object opened for reading only, unlike Store, which uses the
  // store's default access. All wanted slots are collected before anything is printed, so a failed
  // read leaves the output stream empty.
  int Dump(const Args& a) {
    SystemRecordFileSystem readOnly(RecordAccess::kReadOnly);
    SlotIoStore store(a.path, readOnly);
    std::vector<StoredSlot> slots;
    for (int s = 0; s < slotCount; ++s) {
      if (a.slot >= 0 && s != a.slot) continue;
      StoredSlot slot;
      if (!ReadStoredSlot(store, s, slot)) return Fail(Unreadable(a.path, O_RDONLY));
      slots.push_back(std::move(slot));
    }
    // The note goes to the error stream, which keeps JSON on the output stream parseable.
    NoteShortFile(a.path);
    a.json ? PrintJson(a.path, slots, out_) : PrintTable(slots, out_);
    return kDone;
  }

  int SetName(const Args& a) {
    return Store(a, [&](SlotIoStore& s) { return s.WriteStoredModuleName(a.slot, a.text); });
  }
  // Up to two separate writes: the record first, then the status if --status was given. kDone is
  // 0, so any other code from the first Store returns at once and the status is not touched.
  int SetRecord(const Args& a) {
    if (const int r = Store(a, [&](SlotIoStore& s) {
          return s.WriteStoredChannelRecord(a.slot, a.channel, a.text);
        }))
      return r;
    if (a.status < 0) return kDone;
    return Store(a, [&](SlotIoStore& s) {
      return s.WriteStoredChannelStatus(a.slot, a.channel, static_cast<std::uint16_t>(a.status));
    });
  }
  int SetCount(const Args& a) {
    return Store(a, [&](SlotIoStore& s) {
      return s.WriteStoredChannelCount(a.slot, static_cast<std::uint16_t>(a.count));
    });
  }
  // The whole text must be hexadecimal and fit 16 bits. "1F2" gives 0x01F2; "0x10" is refused
  // because parsing stops at the x, and "12345" because it overflows the word.
  int SetFirmware(const Args& a) {
    std::uint16_t word = 0;
    const char* end = a.firmware.data() + a.firmware.size();
    const auto [stop, error] = std::from_chars(a.firmware.data(), end, word, 16);
    if (a.firmware.empty() || error != std::errc() || stop != end) {
      return Usage("set-firmware: not 1 to 4 hexadecimal digits: " + a.firmware);
    }
    return Store(a, [&](SlotIoStore& s) { return s.WriteStoredFirmware(a.slot, word); });
  }

  int Usage(const std::string& message) {
    err_ << kProgram << ": " << message << "\n";
    return kUsage;
  }

 private:
  int Fail(const std::string& message) {
    err_ << kProgram << ": " << message << "\n";
    return kFileFailed;
  }

  // Asks again the way the store opens it, for the reason.
  static std::string Unreadable(const std::string& path, int mode) {
    // The store's result carries no reason, so the file is opened once more just to get the
    // system's error text. If that succeeds, the cause stays unknown.
    const Result<UniqueFd> opened = OpenRegularFile(path, mode);
    const std::string why = opened ? "unknown error" : opened.Error();
    return "cannot open " + path + (mode == O_RDONLY ? "" : " for update") + ": " + why;
  }

  // A CR or LF inside a text would cut it short when it is read back.
  int Store(const Args& a, const std::function<int(SlotIoStore&)>& write) {
    // Subcommands without a text leave it empty and pass this check.
    if (a.text.find_first_of("\r\n") != std::string::npos)
      return Usage("the text holds a CR or LF");
    SlotIoStore store(a.path);
    // A text that is too long is the caller's mistake and gives kUsage; each other result that is
    // not kOk is reported as a file failure.
    switch (write(store)) {
      case store_result::kOk:
        return kDone;
      case store_result::kTooLong:
        return Usage("a text of " + std::to_string(a.text.size()) + " characters; a record holds " +
                     std::to_string(kStoredTextMax));
      default:
        return Fail(Unreadable(a.path, O_RDWR));
    }
  }

  void NoteShortFile(const std::string& path) {
    std::error_code ignored;
    // On an error file_size returns the largest uintmax_t value, so the comparison fails and no
    // note is written.
    const auto size = fs::file_size(path, ignored);
    if (size < static_cast<std::uintmax_t>(kSlotIoFileSize)) {
      err_ << kProgram << ": note: " << path << " has " << size << " bytes, fewer than "
           << kSlotIoFileSize << "; the records beyond its end read as empty\n";
    }
  }

  std::ostream& out_;
  std::ostream& err_;
};

CLI::App* AddCommand(CLI::App& cli, const char* name, const char* what, Args& a) {
  CLI::App* command = cli.add_subcommand(name, what);
  command->add_option("path", a.path, "the SlotIO.io file")->required()->type_name("PATH");
  return command;
}

// The slot is required here, so the default of -1 for every slot can reach only dump, where it is
// an option.
void AddSlot(CLI::App* command, Args& a) {
  command->add_option("slot", a.slot, "slot 0..7")->required()->check(CLI::Range(0, slotCount - 1));
}

void AddText(CLI::App* command, Args& a, const char* what) {
  command->add_option("text", a.text, what)->required();
}

}  // namespace

int RunSlotIo(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App cli("Makes, shows and edits the SlotIO.io file of vask-gateway.", kProgram);
  // Exactly one subcommand must be given; the dispatch at the end relies on it.
  cli.require_subcommand(1);
  cli.set_version_flag("--version", VersionLine(kProgram), "print the version and end");
  Args a;
  CLI::App* init = AddCommand(cli, "init", "make a new zero-filled file; never overwrites", a);
  init->add_flag("--if-missing", a.ifMissing, "an existing file is kept and is no failure");
  CLI::App* dump = AddCommand(cli, "dump", "show what the file keeps for each slot", a);
  dump->add_option("--slot", a.slot, "only this slot")->check(CLI::Range(0, slotCount - 1));
  dump->add_flag("--json", a.json, "JSON instead of a table");
  CLI::App* name = AddCommand(cli, "set-name", "store a slot's module name", a);
  AddSlot(name, a);
  AddText(name, a, "the name (at most 31 characters)");
  CLI::App* record = AddCommand(cli, "set-record", "store a channel record", a);
  AddSlot(record, a);
  record->add_option("channel", a.channel, "channel 1..98")
      ->required()
      ->check(CLI::Range(1, kMaxStoredChannel));
  AddText(record, a, "the record, at most 31 characters, e.g. '$6!0'");
  record->add_option("--status", a.status, "also store the channel's status")
      ->check(CLI::Range(0, 255));
  CLI::App* count = AddCommand(cli, "set-count", "store a slot's channel count", a);
  AddSlot(count, a);
  count->add_option("count", a.count, "0..255")->required()->check(CLI::Range(0, 255));
  CLI::App* firmware = AddCommand(cli, "set-firmware", "store a slot's firmware word", a);
  AddSlot(firmware, a);
  firmware->add_option("word", a.firmware, "1 to 4 hexadecimal digits")->required();

  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help and --version as parse errors too, but with exit code 0. Its other
    // codes are folded into kUsage, so scripts see only the tool's own codes.
    const int code = cli.exit(e, out, err);
    return code == 0 ? kDone : kUsage;
  }
  Tool tool(out, err);
  // A subcommand converts to true when it was parsed. With the five others ruled out, only
  // set-firmware is left for the last line.
  if (*init) return tool.Init(a);
  if (*dump) return tool.Dump(a);
  if (*name) return tool.SetName(a);
  if (*record) return tool.SetRecord(a);
  if (*count) return tool.SetCount(a);
  return tool.SetFirmware(a);
}

}  // namespace vask::tools
