/*
 * Turns the text after a device name into LineOptions, then lays those over the settings a caller
 * asks for. ParseLineOptions cuts the text at each ';' and hands the pieces to ParseOne, which
 * finds the option in kOptions, checks its form and calls its handler. The first error ends the
 * parsing, and options then keeps what earlier pieces stored, so a caller should use it only when
 * the returned text is empty.
 */
#include "bus/tty/line_options.h"

#include <array>
#include <charconv>
#include <span>

#include "bus/tty/tty_speed.h"

namespace vask::tty {
namespace {

// Takes plain decimal digits that fill the whole text. "96x" stops early, "-1" has a sign that
// from_chars refuses for unsigned types, and 4294967296 overflows: each gives nullopt.
std::optional<std::uint32_t> Number(std::string_view text) {
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

struct Word {
  std::string_view text;
  std::uint8_t code;
};

// The codes are those of LineSettings, not always the number typed: "1" stop bit is code 0, "2" is
// code 2.
constexpr std::array<Word, 4> kDataBits{{{"5", 5}, {"6", 6}, {"7", 7}, {"8", 8}}};
constexpr std::array<Word, 3> kParity{{{"none", 0}, {"odd", 1}, {"even", 2}}};
constexpr std::array<Word, 2> kStopBits{{{"1", 0}, {"2", 2}}};

// The match is exact, so "Even" or "08" is unknown.
std::optional<std::uint8_t> CodeOf(std::string_view text, std::span<const Word> words) {
  for (const Word& w : words) {
    if (w.text == text) return w.code;
  }
  return std::nullopt;
}

// Each handler stores its value and returns what it expected, or empty when the value is good.
using Handler = std::string_view (*)(std::string_view value, LineOptions& options);

std::string_view Speed(std::string_view value, LineOptions& options) {
  const std::optional<std::uint32_t> baud = Number(value);
  if (!baud || !LineSpeedIndex(*baud)) {
    return "a line speed in bit/s, such as 9600, 19200, 38400, 57600 or 115200";
  }
  // Stored only once the speed is known to be in the table, so ApplySettings can find its termios
  // constant later.
  options.speed = baud;
  return {};
}

std::string_view DataBits(std::string_view value, LineOptions& options) {
  options.dataBits = CodeOf(value, kDataBits);
  return options.dataBits ? "" : "5, 6, 7 or 8";
}

std::string_view Parity(std::string_view value, LineOptions& options) {
  options.parity = CodeOf(value, kParity);
  return options.parity ? "" : "none, odd or even";
}

std::string_view StopBits(std::string_view value, LineOptions& options) {
  options.stopBits = CodeOf(value, kStopBits);
  return options.stopBits ? "" : "1 or 2";
}

// Creates the RS-485 settings on first use and keeps them afterwards: in "rs485-before=5;rs485"
// the second option does not reset the 5.
Rs485& Rs485Of(LineOptions& options) {
  if (!options.rs485) options.rs485 = Rs485{};
  return *options.rs485;
}

std::string_view Rs485On(std::string_view, LineOptions& options) {
  Rs485Of(options);
  return {};
}

constexpr std::string_view kDelayExpected = "milliseconds, 0 to 100";

std::string_view DelayBefore(std::string_view value, LineOptions& options) {
  const std::optional<std::uint32_t> ms = Number(value);
  // 100 passes and 101 is refused, before Rs485Of could switch the mode on.
  if (!ms || *ms > kMaxRs485DelayMs) return kDelayExpected;
  Rs485Of(options).delayBeforeMs = *ms;
  return {};
}

std::string_view DelayAfter(std::string_view value, LineOptions& options) {
  const std::optional<std::uint32_t> ms = Number(value);
  if (!ms || *ms > kMaxRs485DelayMs) return kDelayExpected;
  Rs485Of(options).delayAfterMs = *ms;
  return {};
}

struct OptionSpec {
  std::string_view name;
  bool takesValue;
  Handler handle;
};

// An option's place here is also its index in ParseOne's seen array. A new entry must be added to
// the list of known options in ParseOne's error text as well.
constexpr std::array<OptionSpec, 7> kOptions{{
    {"speed", true, Speed},
    {"data", true, DataBits},
    {"parity", true, Parity},
    {"stop", true, StopBits},
    {"rs485", false, Rs485On},
    {"rs485-before", true, DelayBefore},
    {"rs485-after", true, DelayAfter},
}};

const OptionSpec* SpecOf(std::string_view name) {
  for (const OptionSpec& spec : kOptions) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

std::string ParseOne(std::string_view option, LineOptions& options,
                     std::array<bool, kOptions.size()>& seen) {
  // For "parity=even" equals is 6, the name "parity" and the value "even". Without a '=' it is
  // npos, and substr then takes the whole option as the name.
  const std::size_t equals = option.find('=');
  const std::string_view name = option.substr(0, equals);
  const OptionSpec* spec = SpecOf(name);
  const std::string quoted = "'" + std::string(option) + "'";
  if (spec == nullptr) {
    return "unknown line option " + quoted +
           " (known: speed=, data=, parity=, stop=, rs485, rs485-before=, rs485-after=)";
  }
  // Refuses "speed" and "rs485=1". "speed=" passes, since it has its '=', and is refused by the
  // handler for its empty value.
  if (spec->takesValue != (equals != std::string_view::npos)) {
    return "line option " + quoted + (spec->takesValue ? " needs a value" : " takes no value");
  }
  // SpecOf returns a pointer into kOptions, so the difference is a valid index.
  bool& given = seen[static_cast<std::size_t>(spec - kOptions.data())];
  if (given) return "line option " + std::string(name) + " is given twice";
  given = true;
  const std::string_view value = spec->takesValue ? option.substr(equals + 1) : "";
  if (const std::string_view expected = spec->handle(value, options); !expected.empty()) {
    return "line option " + quoted + ": expected " + std::string(expected);
  }
  return {};
}

}  // namespace

std::string ParseLineOptions(std::string_view text, LineOptions& options) {
  std::array<bool, kOptions.size()> seen{};
  for (;;) {
    const std::size_t end = text.find(kOptionSeparator);
    const std::string_view option = text.substr(0, end);
    // Also reached when the whole text is empty.
    if (option.empty()) return "an empty line option (two ';' in a row, or one at the end)";
    if (std::string why = ParseOne(option, options, seen); !why.empty()) return why;
    if (end == std::string_view::npos) return {};
    // In "speed=9600;rs485" end is 10, so 11 characters go and "rs485" is left. A ';' at the end
    // leaves an empty text, which the next round refuses.
    text.remove_prefix(end + 1);
  }
}

// With speed=38400 and parity=even, asking for 115200 8N1 opens at 38400 with parity 2.
// ChangedSettings asked for 9600 gives 9600 with parity 2, because it ignores the speed option.
LineSettings OpeningSettings(const LineOptions& options, const LineSettings& asked) {
  LineSettings settings = ChangedSettings(options, asked);
  settings.baud = options.speed.value_or(asked.baud);
  return settings;
}

LineSettings ChangedSettings(const LineOptions& options, const LineSettings& asked) {
  return {asked.baud, options.dataBits.value_or(asked.dataBits),
          options.parity.value_or(asked.parity), options.stopBits.value_or(asked.stopBits)};
}

}  // namespace vask::tty
