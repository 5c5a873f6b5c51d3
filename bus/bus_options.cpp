/*
 * Parses the start-up texts into a BackendChoice. Both parsers try the simulator form first, then
 * require the tty prefix, and turn an error into a Failure that quotes the whole text. The
 * backplane parser cuts its list at the commas and lets AddSlot fill one place of the slot map per
 * entry, while the serial parser reads a single device. The tty helpers return an error text,
 * where an empty string means success. DeviceOnBothPorts works on two finished choices.
 */
#include "bus/bus_options.h"

#include "bus/quoted.h"
#include "bus/tty/serial_device.h"

namespace vask {
namespace {

constexpr std::string_view kSimScheme = "sim:";
constexpr std::string_view kTtyScheme = "tty:";

Failure Refuse(std::string_view what, std::string_view text, std::string_view why) {
  return {std::string(what) + " bus " + Quoted(text) + ": " + std::string(why)};
}

// "sim" or "sim:FILE"; none when text names another backend.
std::optional<Result<BackendChoice>> ParseSim(std::string_view what, std::string_view text) {
  // The optional tells whether the text is a simulator choice at all, the Result inside it whether
  // that choice is valid. So "sim:" is settled here with an error, while "simX" gives none and
  // goes on to the tty test.
  if (text == "sim") return Result<BackendChoice>(SimSource{});
  if (!text.starts_with(kSimScheme)) return std::nullopt;
  const std::string_view file = text.substr(kSimScheme.size());
  if (file.empty())
    return Result<BackendChoice>(Refuse(what, text, "the simulator file name is empty"));
  return Result<BackendChoice>(SimSource{std::string(file)});
}

bool HexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

char Upper(char c) {
  // Only a to f are changed, which is enough once HexDigit has accepted the character: 'b' becomes
  // 'B' and '7' stays.
  return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
}

// "DEVICE[;OPTION...]": the path, and the options parsed into options; an error text, or empty.
std::string SplitDevice(std::string_view text, std::string_view& path, tty::LineOptions& options) {
  const std::size_t semicolon = text.find(tty::kOptionSeparator);
  // Without a separator the position is npos, and substr then takes the whole text. The path is a
  // view into text and must not outlive it.
  path = text.substr(0, semicolon);
  if (semicolon == std::string_view::npos) return {};
  return tty::ParseLineOptions(text.substr(semicolon + 1), options);
}

// The "@AA" at the end of device, removed from it; an error text, or empty.
std::string TakeAddress(std::string_view& device, std::string_view slot,
                        std::optional<tty::Address>& address) {
  // The search starts at the end, so "/dev/a@b@0f" gives the device "/dev/a@b" and the address 0F.
  // A path with an '@' of its own needs an address after it: "/dev/a@b" alone is refused, because
  // "b" is not two digits.
  const std::size_t at = device.rfind('@');
  if (at == std::string_view::npos) return {};
  const std::string_view aa = device.substr(at + 1);
  if (aa.size() != 2 || !HexDigit(aa[0]) || !HexDigit(aa[1])) {
    return "the address " + Quoted(aa) + " of slot " + std::string(slot) +
           " must be two hexadecimal digits";
  }
  address = tty::Address{Upper(aa[0]), Upper(aa[1])};
  device = device.substr(0, at);
  return {};
}

// A device on several slots is one line: its options are given once, or the same each time.
std::string AgreesWithOthers(const tty::TtyConfig& config, const tty::TtyTarget& target,
                             std::string_view slot) {
  for (const auto& other : config.slots) {
    // The new target is not in the map yet, so it is not compared with itself. Devices are matched
    // by their path as written.
    if (!other || other->device != target.device || other->options == target.options) continue;
    if (other->options.Empty() || target.options.Empty()) continue;
    return "slot " + std::string(slot) + " gives " + target.device +
           " other line options than an earlier slot";
  }
  return {};
}

// One "SLOT=DEVICE[@AA][;OPTION...]" entry into config; an error text, or empty.
std::string AddSlot(std::string_view entry, tty::TtyConfig& config) {
  const std::size_t equals = entry.find('=');
  // An '=' within the options must not pass for the one after the slot. In "/dev/ttyS0;speed=9600"
  // the separator comes before the first '=', so the entry is refused. With no separator, find
  // returns npos, which is not less than equals.
  if (equals == std::string_view::npos || entry.find(tty::kOptionSeparator) < equals) {
    return "entry " + Quoted(entry) + " is not SLOT=DEVICE";
  }
  const std::string_view slot = entry.substr(0, equals);
  if (slot.size() != 1 || slot[0] < '0' || slot[0] > '7') {
    return "slot " + Quoted(slot) + " is outside 0..7";
  }
  // This refers into the map and is assigned in the last step, so an entry that fails leaves its
  // slot unmapped.
  auto& target = config.slots[static_cast<std::size_t>(slot[0] - '0')];
  if (target) return "slot " + std::string(slot) + " is mapped twice";
  tty::TtyTarget made;
  std::string_view device;
  if (std::string why = SplitDevice(entry.substr(equals + 1), device, made.options); !why.empty()) {
    return "slot " + std::string(slot) + ": " + why;
  }
  // The address comes off before the test for an empty device, so "1=@05" is reported as a slot
  // without a device.
  if (std::string why = TakeAddress(device, slot, made.address); !why.empty()) return why;
  if (device.empty()) return "slot " + std::string(slot) + " has no device";
  made.device = device;
  if (std::string why = AgreesWithOthers(config, made, slot); !why.empty()) return why;
  target = std::move(made);
  return {};
}

}  // namespace

Result<BackendChoice> ParseBackplaneOption(std::string_view text) {
  constexpr std::string_view kWhat = "backplane";
  if (auto sim = ParseSim(kWhat, text)) return *sim;
  if (!text.starts_with(kTtyScheme)) {
    return Refuse(kWhat, text, "expected sim, sim:FILE or tty:SLOT=DEVICE[@AA][;OPTION...],...");
  }
  tty::TtyConfig config;
  std::string_view entries = text.substr(kTtyScheme.size());
  // The entry is handled before the test for a further comma. An empty list or a trailing comma
  // therefore hands AddSlot an empty entry, which it refuses.
  for (;;) {
    const std::size_t comma = entries.find(',');
    if (std::string why = AddSlot(entries.substr(0, comma), config); !why.empty()) {
      return Refuse(kWhat, text, why);
    }
    if (comma == std::string_view::npos) break;
    entries.remove_prefix(comma + 1);
  }
  return BackendChoice{std::move(config)};
}

std::optional<std::string> DeviceOnBothPorts(const BackendChoice& backplane,
                                             const BackendChoice& serial) {
  const auto* slots = std::get_if<tty::TtyConfig>(&backplane);
  const auto* com3 = std::get_if<tty::TtyConfig>(&serial);
  if (slots == nullptr || com3 == nullptr || com3->com3Device.empty()) return std::nullopt;
  const std::string identity = tty::DeviceIdentity(com3->com3Device);
  for (const auto& target : slots->slots) {
    if (target && tty::DeviceIdentity(target->device) == identity) {
      return com3->com3Device;
    }
  }
  return std::nullopt;
}

Result<BackendChoice> ParseSerialOption(std::string_view text) {
  constexpr std::string_view kWhat = "serial";
  if (auto sim = ParseSim(kWhat, text)) return *sim;
  if (!text.starts_with(kTtyScheme)) {
    return Refuse(kWhat, text, "expected sim, sim:FILE or tty:DEVICE[;OPTION...]");
  }
  tty::TtyConfig config;
  std::string_view device;
  if (std::string why = SplitDevice(text.substr(kTtyScheme.size()), device, config.com3Options);
      !why.empty()) {
    return Refuse(kWhat, text, why);
  }
  if (device.empty()) return Refuse(kWhat, text, "the device path is empty");
  // The options are already cut off and parsed, so this looks at the path alone.
  if (device.find(',') != std::string_view::npos) {
    return Refuse(kWhat, text,
                  "the device path holds a ','; line options follow the path after ';', "
                  "for example tty:/dev/ttyS0;speed=9600");
  }
  config.com3Device = device;
  return BackendChoice{std::move(config)};
}

}  // namespace vask
