#include "app/options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdlib>
#include <ostream>

#include "platform/ipv4.h"
#include "platform/version.h"

namespace vask::app {
namespace {

constexpr const char* kProgram = "vask-gateway";

// Every service port moved by the offset must stay a real port.
constexpr int kLowestOffset = 1 - kBackplaneTcpPort;
// The lowest service port limits how far down the offset may go and the highest how far up. With
// ports 10000 to 10003 the range is -9999 to 55532, which puts the outermost ports at 1 and 65535.
constexpr int kHighestOffset = 65535 - kSerialTcpPort;

// The options as typed, before any text is interpreted. An empty string means that the option was
// not given, which lets Finish choose a default that depends on other options. The other initial
// values are the real defaults, and those registered with capture_default_str are also printed by
// --help.
struct RawOptions {
  bool headless = false;
  std::string backplane;  // empty: not named
  std::string serial;
  bool simulate = false;
  std::string dataDir;
  std::string slotIo;
  std::string settings;
  std::string listen = "0.0.0.0";
  int portOffset = 0;
  bool noAddressWait = false;
  // Kept in seconds as the user types it; Finish turns it into milliseconds.
  std::uint32_t idleTimeoutS = kIdleLimitMs / 1000;
  std::string lockDir = tty::kDefaultLockDir;
  bool verbose = false;
  std::string trace;
  std::string statusHttp;
  bool check = false;
  bool refuseExitCommands = false;
};

// Longer limits would pass the 32-bit millisecond tick's wrap-around.
constexpr std::uint32_t kLongestIdleTimeoutS = 4'000'000;

// Printed below the option list by --help. ParseBackplaneOption and ParseSerialOption do the
// actual parsing, so a change to the syntax they accept has to be repeated here by hand.
constexpr const char* kTtyFooter = R"(Real serial devices (tty:):
  --backplane tty:SLOT=DEVICE[@AA][;OPTION...],...   slot 0..7 to a device, e.g.
      tty:1=/dev/serial/by-id/usb-Adapter_A1B2-if00-port0@05,3=/dev/ttyUSB0@07
      AA (two hexadecimal digits) is the module address that stands for the
      backplane's 00 on that device, so that several slots can share one RS-485 line.
  --serial tty:DEVICE[;OPTION...]   e.g. 'tty:/dev/ttyUSB1;speed=9600;parity=even'
  Line options (quote the text: ';' ends a shell command), each at most once:
      speed=BITS        opening speed (default 115200; the pass-through sets COM3's
                        speed per request)
      data=5|6|7|8      data bits (default 8)
      parity=none|odd|even   (default none)
      stop=1|2          stop bits (default 1)
      rs485             the kernel's RS-485 mode: RTS raised while sending
      rs485-before=MS, rs485-after=MS   RTS delays, 0 to 100 ms (imply rs485)
  A device is opened for the gateway alone: a UUCP lock file in --lock-dir and
  exclusive mode. Problems with a device go to standard error.)";

// Binds every option to a field of raw by reference, so raw has to stay alive and in place until
// cli.parse has returned. The repeat policy is set first because CLI11 copies the defaults into an
// option when it is added; options added earlier would not get it.
void AddOptions(CLI::App& cli, RawOptions& raw) {
  // The unit passes some options and its defaults file may pass them again: the last holds.
  cli.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  cli.add_flag("--headless", raw.headless,
               "no window even where a display exists; the log goes to standard output "
               "(without DISPLAY or WAYLAND_DISPLAY, or in a build without Qt, the gateway "
               "runs headless anyway)");
  // The bus specs are taken as plain text here and parsed in Finish, where the lock folder and
  // --simulate are known too.
  cli.add_option("--backplane", raw.backplane,
                 "the slot bus (COM1): tty:SLOT=DEVICE[@AA][;OPTION...],... (real modules, see "
                 "below), sim (the built-in controller) or sim:FILE (a controller described in "
                 "a TOML file)")
      ->type_name("SPEC");
  cli.add_option("--serial", raw.serial,
                 "the RS-232/485 port (COM3): tty:DEVICE[;OPTION...], sim or sim:FILE")
      ->type_name("SPEC");
  cli.add_flag("--simulate", raw.simulate,
               "serve the built-in simulated controller on each COM port that --backplane or "
               "--serial does not name; without it both must be named");
  cli.add_option("--lock-dir", raw.lockDir, "where the UUCP lock files of tty devices go")
      ->type_name("DIR")
      ->capture_default_str();
  cli.add_option("--data-dir", raw.dataDir,
                 "where SlotIO.io and the settings file live (default: "
                 "$XDG_DATA_HOME/vask-gateway, else ~/.local/share/vask-gateway); "
                 "SlotIO.io is never created by the gateway")
      ->type_name("DIR");
  cli.add_option("--slotio", raw.slotIo, "the SlotIO.io file (default DIR/SlotIO.io)")
      ->type_name("PATH");
  cli.add_option("--settings", raw.settings,
                 "the settings file that holds the AutoConfig switch (default DIR/settings.reg)")
      ->type_name("PATH");
  cli.add_option("--listen", raw.listen, "IPv4 bind address of the three listeners")
      ->type_name("ADDR")
      ->capture_default_str();
  // The range is enforced while parsing, so Finish can copy the offset unchecked and a later port
  // plus offset still fits 16 bits.
  cli.add_option("--port-offset", raw.portOffset,
                 "added to the ports 10000, 10002 and 10003 when binding; replies and log "
                 "texts keep the service numbers")
      ->type_name("N")
      ->capture_default_str()
      ->check(CLI::Range(kLowestOffset, kHighestOffset));
  cli.add_option("--idle-timeout", raw.idleTimeoutS,
                 "seconds without a request after which an admitted client is disconnected; "
                 "0 never (the closing text says 30 seconds whatever the limit)")
      ->type_name("SECONDS")
      ->capture_default_str()
      ->check(CLI::Range(std::uint32_t{0}, kLongestIdleTimeoutS));
  cli.add_flag("--no-address-wait", raw.noAddressWait,
               "skip the wait of up to ten seconds for a non-loop-back address (tests, "
               "containers)");
  cli.add_flag("--check", raw.check,
               "read the options and the simulator file, try the serial devices and the listen "
               "addresses, say what was found and end: 0 when the gateway could start so");
  cli.add_flag("--refuse-exit-commands", raw.refuseExitCommands,
               "refuse every request that would end the gateway: a 'q' line, $01E and $01Q "
               "(answered ?01109) and port 10003's $AAEX1 and $AAEX3 (no reply), each told on "
               "standard error with the client's address");
  cli.add_flag("--verbose", raw.verbose,
               "one line on standard error per request and per reply, with the port, the slot "
               "and the time the exchange took");
  cli.add_option("--trace", raw.trace,
                 "append every request and reply, with a UTC time stamp and the exchange time, "
                 "to FILE")
      ->type_name("FILE");
  // Only text at this point; ParseHttpEndpoint splits and checks it in Finish.
  cli.add_option("--status-http", raw.statusHttp,
                 "serve a read-only status page, /status.json and /metrics on [ADDR:]PORT (ADDR "
                 "127.0.0.1 unless named)")
      ->type_name("[ADDR:]PORT");
  // CLI11 reports a version or help request by throwing from parse, so these also leave through
  // the catch in ParseOptions.
  cli.set_version_flag("--version", VersionLine(kProgram), "print the version and end");
  cli.footer(kTtyFooter);
}

// A bus spec into choice; false, with the message written, when it is refused. An empty
// spec names nothing and leaves choice as it is.
bool ParseBus(const std::string& text, Result<BackendChoice> (*parse)(std::string_view),
              const std::string& lockDir, BackendChoice& choice, std::ostream& err) {
  // Success, not an error: whether a port may stay unnamed is for RefuseUnnamedPorts to decide,
  // once both specs have been read.
  if (text.empty()) return true;
  Result<BackendChoice> parsed = parse(text);
  if (!parsed) {
    err << kProgram << ": " << parsed.Error() << "\n";
    return false;
  }
  // The lock folder is an option of its own, so the spec parser cannot fill it in. A simulator
  // choice has no use for it and is skipped.
  if (auto* tty = std::get_if<tty::TtyConfig>(&*parsed)) tty->lockDir = lockDir;
  choice = std::move(*parsed);
  return true;
}

// "PORT" or "ADDR:PORT", ADDR an IPv4 address, PORT 1..65535.
std::optional<views::HttpEndpoint> ParseHttpEndpoint(const std::string& text) {
  views::HttpEndpoint endpoint;
  std::string_view port = text;
  if (const auto colon = text.rfind(':'); colon != std::string::npos) {
    const std::optional<std::uint32_t> address = ParseIpv4(std::string_view(text).substr(0, colon));
    if (!address) return std::nullopt;
    endpoint.ipv4 = *address;
    port = std::string_view(text).substr(colon + 1);
  }
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), endpoint.port);
  if (error != std::errc() || end != port.data() + port.size()) return std::nullopt;
  // Port 0 is refused because binding to it would let the system pick any free port.
  if (endpoint.port < 1 || endpoint.port > 65535) return std::nullopt;
  return endpoint;
}

// What a COM port's option names; "sim" where it names nothing and --simulate is given.
std::string SpecOf(const std::string& named, bool simulate) {
  // A named port keeps its spec even with --simulate: "--simulate --serial tty:/dev/ttyS1" gives
  // "sim" for COM1 and the real device for COM3. Without --simulate an empty name stays empty.
  return named.empty() && simulate ? "sim" : named;
}

// The simulator is served only when asked for: a service that fell back on it would answer
// for a controller that is not there, and nobody would be told.
bool RefuseUnnamedPorts(const RawOptions& raw, std::ostream& err) {
  // True means that start-up may go on, false that the refusal has been written. With --simulate
  // nothing can be unnamed, since SpecOf has filled the gaps.
  if (raw.simulate || (!raw.backplane.empty() && !raw.serial.empty())) return true;
  err << kProgram << ": ";
  if (raw.backplane.empty() && raw.serial.empty()) {
    err << "no device named";
  } else {
    // Exactly one of the two is empty here, so testing one of them tells which.
    err << "no device named for "
        << (raw.backplane.empty() ? "COM1 (--backplane)" : "COM3 (--serial)");
  }
  err << "; the simulated controller is served only when asked for. Name the devices, or\n"
         "simulate what is not named:\n"
         "  vask-gateway --backplane tty:1=/dev/ttyS0 --serial tty:/dev/ttyS1\n"
         "  vask-gateway --simulate\n";
  return false;
}

// Builds the Options from the raw values. Every refusal writes its own message to err before the
// usage code is returned, so the caller has nothing to add.
std::variant<Options, EndAtOnce> Finish(const RawOptions& raw, std::ostream& err) {
  Options options;
  options.headless = raw.headless;
  // The chain stops at its first false, so only one message is written. A malformed spec is
  // reported ahead of a missing one: a bad --backplane without --serial gets the parser's message
  // and not the one about unnamed devices.
  if (!ParseBus(SpecOf(raw.backplane, raw.simulate), ParseBackplaneOption, raw.lockDir,
                options.backplane, err) ||
      !ParseBus(SpecOf(raw.serial, raw.simulate), ParseSerialOption, raw.lockDir, options.serial,
                err) ||
      !RefuseUnnamedPorts(raw, err)) {
    return EndAtOnce{kUsageError};
  }
  // Needs both choices parsed, hence its place after the chain above.
  if (const auto device = DeviceOnBothPorts(options.backplane, options.serial)) {
    err << kProgram << ": --backplane and --serial both name " << *device
        << "; a device serves one of them\n";
    return EndAtOnce{kUsageError};
  }
  const std::optional<std::uint32_t> address = ParseIpv4(raw.listen);
  if (!address) {
    err << kProgram << ": --listen: not an IPv4 address: " << raw.listen << "\n";
    return EndAtOnce{kUsageError};
  }
  options.network.bindAddress = *address;
  if (!raw.statusHttp.empty()) {
    // The field is itself optional: it stays unset when no status page was asked for, and users of
    // it test for that. Here the option was given, so an unset result can only mean text that did
    // not parse.
    options.views.statusHttp = ParseHttpEndpoint(raw.statusHttp);
    if (!options.views.statusHttp) {
      err << kProgram << ": --status-http: not [ADDR:]PORT: " << raw.statusHttp << "\n";
      return EndAtOnce{kUsageError};
    }
  }
  options.views.verbose = raw.verbose;
  options.views.trace = raw.trace;
  options.check = raw.check;
  options.network.portOffset = raw.portOffset;
  options.network.waitForAddress = !raw.noAddressWait;
  // Cannot overflow: the longest limit accepted, 4,000,000 seconds, becomes 4,000,000,000, below
  // the 32-bit maximum of 4,294,967,295. Zero stays zero and means no limit.
  options.network.idleLimitMs = raw.idleTimeoutS * 1000;
  options.network.refuseExitCommands = raw.refuseExitCommands;
  // Has to be settled before the two paths below, which are built on it. getenv may return null,
  // which DefaultDataDir accepts.
  options.dataDir = raw.dataDir.empty()
                        ? DefaultDataDir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"))
                        : std::filesystem::path(raw.dataDir);
  // A path given by option is taken as it is, not relative to the data folder: "--data-dir /srv/a"
  // alone gives /srv/a/SlotIO.io, while an added "--slotio b.io" means b.io in the current folder.
  options.slotIo =
      raw.slotIo.empty() ? options.dataDir / "SlotIO.io" : std::filesystem::path(raw.slotIo);
  options.settings =
      raw.settings.empty() ? options.dataDir / "settings.reg" : std::filesystem::path(raw.settings);
  return options;
}

}  // namespace

std::variant<Options, EndAtOnce> ParseOptions(int argc, const char* const* argv, std::ostream& out,
                                              std::ostream& err) {
  CLI::App cli(
      "A TCP-to-serial gateway for a slot-based controller: port 10000 serves the "
      "controller's commands and the modules in its slots, port 10003 passes "
      "requests through to COM3.",
      kProgram);
  RawOptions raw;
  AddOptions(cli, raw);
  try {
    // Throws for --help and --version as well as for bad options; cli.exit in the handler prints
    // the matching text to out or err.
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version end with 0; CLI11's own codes for the rest (105, 109, ...) would
    // tell a script nothing that 2 does not.
    return EndAtOnce{cli.exit(e, out, err) == 0 ? kEndedAsAsked : kUsageError};
  }
  return Finish(raw, err);
}

std::filesystem::path DefaultDataDir(const char* xdgDataHome, const char* home) {
  // A relative XDG_DATA_HOME is passed over, and so is an empty one, whose first character is the
  // terminating null.
  if (xdgDataHome != nullptr && xdgDataHome[0] == '/') {
    return std::filesystem::path(xdgDataHome) / kProgram;
  }
  if (home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / ".local" / "share" / kProgram;
  }
  // With neither variable usable the folder is relative to the current one.
  return kProgram;
}

}  // namespace vask::app
