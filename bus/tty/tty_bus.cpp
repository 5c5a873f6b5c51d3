/*
 * Routes each call of the serial contract to the lines of a port and keeps the operator informed.
 * The constructor builds one line per device path and lets slots share it; the lists of lines do
 * not change after that, so indexes and pointers into them stay good. An exchange passes through
 * Target, which picks line and framing, then frames the command, exchanges it, unframes the answer
 * and reports a change worth telling. Open_Com must succeed first: until then Target and
 * Reconfigure answer kNotOpen.
 */
#include "bus/tty/tty_bus.h"

#include <algorithm>
#include <iterator>

#include "bus/reply_text.h"
#include "bus/tty/tty_reports.h"

namespace vask::tty {
namespace {

LineSettings SettingsOf(std::uint32_t baud, std::uint8_t dataBits, std::uint8_t parity,
                        std::uint8_t stopBits) {
  return {baud, dataBits, parity, stopBits};
}

// The settings as one word, each field in bits of its own. Never 0 for settings that a line
// took: no line speed is 0.
std::uint64_t Packed(const LineSettings& settings) {
  // The speed takes bits 24 to 55 and the other fields 8 bits each below it, so different settings
  // give different words. 9600 8E1 becomes 9600 << 24 | 8 << 16 | 2 << 8 | 0.
  return std::uint64_t{settings.baud} << 24 | std::uint64_t{settings.dataBits} << 16 |
         std::uint64_t{settings.parity} << 8 | settings.stopBits;
}

std::string_view PortName(ComPort port) {
  return port == 1 ? "COM1" : "COM3";
}

// The options of the first slot on device that has any.
LineOptions OptionsOf(const TtyConfig& config, const std::string& device) {
  // Slots that share a device share its line, so only one set of options can apply: the lowest
  // slot's.
  for (const auto& target : config.slots) {
    if (target && target->device == device && !target->options.Empty()) return target->options;
  }
  return {};
}

}  // namespace

TtyBus::TtyBus(const TtyConfig& config) {
  for (std::size_t slot = 0; slot < config.slots.size(); ++slot) {
    const auto& target = config.slots[slot];
    if (!target) continue;
    auto& lines = backplane_.lines;
    auto it = std::find_if(lines.begin(), lines.end(),
                           [&](const TtyLine& line) { return line.Path() == target->device; });
    if (it == lines.end()) {
      lines.emplace_back(target->device, OptionsOf(config, target->device), config.lockDir);
      it = std::prev(lines.end());
    }
    // An index rather than a pointer, since a later emplace_back may move the lines.
    routes_[slot] = Route{static_cast<std::size_t>(it - lines.begin()), target->address};
  }
  if (!config.com3Device.empty()) {
    com3_.lines.emplace_back(config.com3Device, config.com3Options, config.lockDir);
  }
  // Sized once the lines are complete: Target uses one index for both lists.
  backplane_.absences.resize(backplane_.lines.size());
  com3_.absences.resize(com3_.lines.size());
}

BusResult TtyBus::Open_Com(ComPort port, std::uint32_t baud, std::uint8_t dataBits,
                           std::uint8_t parity, std::uint8_t stopBits) {
  std::lock_guard lock(mutex_);
  Port* state = PortFor(port);
  if (state == nullptr || state->lines.empty()) return bus_result::kOpenFailed;
  // Cleared before any line is touched, because Change_Config reads it without the mutex and would
  // otherwise answer from the settings of an earlier opening.
  state->configured.store(0);  // the lines open at the settings asked here
  const LineSettings settings = SettingsOf(baud, dataBits, parity, stopBits);
  for (TtyLine& line : state->lines) {
    if (const BusResult result = line.Open(settings); result != bus_result::kOk) {
      if (result == bus_result::kOpenFailed)
        ReportOpenFailure(PortName(port), line.Path(), line.Problem());
      // Closes every line of the port, including those the loop had not reached, so Close has to
      // accept a line that is not open.
      for (TtyLine& opened : state->lines) opened.Close();
      state->open = false;
      return result;
    }
  }
  state->open = true;
  return bus_result::kOk;
}

[[gnu::hot]] BusResult TtyBus::Change_Config(ComPort port, std::uint32_t baud,
                                             std::uint8_t dataBits, std::uint8_t parity,
                                             std::uint8_t stopBits) {
  const LineSettings settings = SettingsOf(baud, dataBits, parity, stopBits);
  Port* state = PortFor(port);
  // An unknown port goes on to Reconfigure as null and is refused there with kNotOpen.
  if (state != nullptr && state->configured.load() == Packed(settings)) return bus_result::kOk;
  return Reconfigure(state, settings);
}

BusResult TtyBus::Reconfigure(Port* state, const LineSettings& settings) {
  std::lock_guard lock(mutex_);
  if (state == nullptr || !state->open) return bus_result::kNotOpen;
  BusResult first = bus_result::kOk;
  for (TtyLine& line : state->lines) {
    const BusResult result = line.Configure(settings);
    // The loop goes on after a failure, so the remaining lines still get the settings; the caller
    // hears of the first failure.
    if (first == bus_result::kOk) first = result;
  }
  // After a failure 0 is stored, so the same request is tried again on all lines instead of being
  // answered from memory.
  state->configured.store(first == bus_result::kOk ? Packed(settings) : 0);
  return first;
}

[[gnu::hot]] BusResult TtyBus::Send_Receive_Cmd(ComPort port, std::string_view command,
                                                std::span<char> reply, std::uint16_t timeoutMs,
                                                std::uint16_t option, std::uint16_t& written) {
  std::lock_guard lock(mutex_);
  std::span<char> text;  // on a failure empty, and so is the reply
  Destination to;
  BusResult result = Target(port, option, to);
  if (result == bus_result::kOk) {
    const LineReply answer =
        to.line->Exchange(FrameCommand(command, to.framing, WireFor(command)), timeoutMs, &stop_);
    text = answer.text;
    result = answer.result;
    if (result == bus_result::kOk) result = UnframeReply(text, to.framing);
    // An answer that fails to unframe is dropped whole, so the caller does not get part of it.
    if (result != bus_result::kOk) text = {};
    if (!NothingToTell(result, *to.absence, *to.silent)) Report(port, to, result, timeoutMs);
  }
  StoreReply(std::string_view(text.data(), text.size()), reply);
  // Counted from the text, not from the room in reply, and held at 65535 so that the cast cannot
  // wrap.
  written = static_cast<std::uint16_t>(std::min<std::size_t>(text.size(), 0xFFFF));
  return result;
}

BusResult TtyBus::Close_Com(ComPort port) {
  std::lock_guard lock(mutex_);
  if (Port* state = PortFor(port)) {
    state->configured.store(0);
    for (TtyLine& line : state->lines) line.Close();
    state->open = false;
  }
  // Closing an unknown port or one already closed is a success too.
  return bus_result::kOk;
}

void TtyBus::ChangeSlotToB5X(std::uint8_t slot) {
  std::lock_guard lock(mutex_);
  // Any number is stored; Target checks it at the next COM1 exchange and answers kNoDevice for a
  // slot without a route.
  selectedSlot_ = slot;
}

[[gnu::hot]] std::span<char> TtyBus::WireFor(std::string_view command) {
  // The buffer only grows, so the span returned may be longer than this command needs.
  if (wire_.size() < command.size() + kFramingBytes) wire_.resize(command.size() + kFramingBytes);
  return wire_;
}

// Runs under the caller's mutex and only after Target succeeded: the selected slot is then known
// to have a route, and the pointers in to are set.
void TtyBus::Report(ComPort port, const Destination& to, BusResult result,
                    std::uint16_t timeoutMs) {
  const std::string& path = to.line->Path();
  const Subject subject =
      port == 3 ? Subject{PortName(port), -1, path, {}}
                : Subject{PortName(port), selectedSlot_, path, routes_[selectedSlot_]->address};
  ReportExchange(subject, result, timeoutMs, to.line->Problem(), *to.absence, *to.silent);
}

TtyBus::Port* TtyBus::PortFor(ComPort port) {
  return port == 1 ? &backplane_ : port == 3 ? &com3_ : nullptr;
}

[[gnu::hot]] BusResult TtyBus::Target(ComPort port, std::uint16_t option, Destination& to) {
  Port* state = PortFor(port);
  if (state == nullptr || !state->open) return bus_result::kNotOpen;
  to.framing.checksum = option == exchange_option::kChecksum;
  std::size_t line = 0;  // COM3 has one
  // Holds for COM3; COM1 replaces it below with the flag of the selected slot, since several
  // modules may share one line.
  to.silent = &com3Silent_;
  if (port == 1) {
    if (selectedSlot_ >= routes_.size() || !routes_[selectedSlot_]) return bus_result::kNoDevice;
    Route& route = *routes_[selectedSlot_];
    line = route.line;
    to.framing.address = route.address;
    to.silent = &route.silent;
  }
  to.line = &state->lines[line];
  to.absence = &state->absences[line];
  return bus_result::kOk;
}

}  // namespace vask::tty
