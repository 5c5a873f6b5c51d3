#include "bus/bus_options.h"

#include "bus/quoted.h"

namespace vask {
namespace {

constexpr std::string_view kSimScheme = "sim:";
constexpr std::string_view kTtyScheme = "tty:";

Failure Refuse(std::string_view what, std::string_view text, std::string_view why) {
  return {std::string(what) + " bus " + Quoted(text) + ": " + std::string(why)};
}

// "sim" or "sim:FILE"; none when text names another backend.
std::optional<Result<BackendChoice>> ParseSim(std::string_view what, std::string_view text) {
  if (text == "sim") return Result<BackendChoice>(SimSource{});
  if (!text.starts_with(kSimScheme)) return std::nullopt;
  const std::string_view file = text.substr(kSimScheme.size());
  if (file.empty())
    return Result<BackendChoice>(Refuse(what, text, "the simulator file name is empty"));
  return Result<BackendChoice>(SimSource{std::string(file)});
}

bool Printable(char c) {
  return c > ' ' && c < 0x7F;
}

// One "SLOT=DEVICE[@AA]" entry into config; an error text, or empty.
std::string AddSlot(std::string_view entry, tty::TtyConfig& config) {
  const std::size_t equals = entry.find('=');
  if (equals == std::string_view::npos) return "entry " + Quoted(entry) + " is not SLOT=DEVICE";
  const std::string_view slot = entry.substr(0, equals);
  std::string_view device = entry.substr(equals + 1);
  if (slot.size() != 1 || slot[0] < '0' || slot[0] > '7') {
    return "slot " + Quoted(slot) + " is outside 0..7";
  }
  auto& target = config.slots[static_cast<std::size_t>(slot[0] - '0')];
  if (target) return "slot " + std::string(slot) + " is mapped twice";
  std::optional<tty::Address> address;
  if (const std::size_t at = device.rfind('@'); at != std::string_view::npos) {
    const std::string_view aa = device.substr(at + 1);
    if (aa.size() != 2 || !Printable(aa[0]) || !Printable(aa[1])) {
      return "the address " + Quoted(aa) + " of slot " + std::string(slot) +
             " must be two characters";
    }
    address = tty::Address{aa[0], aa[1]};
    device = device.substr(0, at);
  }
  if (device.empty()) return "slot " + std::string(slot) + " has no device";
  target = tty::TtyTarget{std::string(device), address};
  return {};
}

}  // namespace

Result<BackendChoice> ParseBackplaneOption(std::string_view text) {
  constexpr std::string_view kWhat = "backplane";
  if (auto sim = ParseSim(kWhat, text)) return *sim;
  if (!text.starts_with(kTtyScheme)) {
    return Refuse(kWhat, text, "expected sim, sim:FILE or tty:SLOT=DEVICE[@AA],...");
  }
  tty::TtyConfig config;
  std::string_view entries = text.substr(kTtyScheme.size());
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

Result<BackendChoice> ParseSerialOption(std::string_view text) {
  constexpr std::string_view kWhat = "serial";
  if (auto sim = ParseSim(kWhat, text)) return *sim;
  if (!text.starts_with(kTtyScheme))
    return Refuse(kWhat, text, "expected sim, sim:FILE or tty:DEVICE");
  tty::TtyConfig config;
  config.com3Device = text.substr(kTtyScheme.size());
  if (config.com3Device.empty()) return Refuse(kWhat, text, "the device path is empty");
  return BackendChoice{std::move(config)};
}

}  // namespace vask
