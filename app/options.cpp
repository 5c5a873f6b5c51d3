#include "app/options.h"

#include <arpa/inet.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <ostream>

namespace vask::app {
namespace {

constexpr const char* kProgram = "vask-gateway";

// Every service port moved by the offset must stay a real port.
constexpr int kLowestOffset = 1 - kBackplaneTcpPort;
constexpr int kHighestOffset = 65535 - kSerialTcpPort;

struct RawOptions {
  bool headless = false;
  std::string backplane = "sim";
  std::string serial = "sim";
  std::string dataDir;
  std::string slotIo;
  std::string settings;
  std::string listen = "0.0.0.0";
  int portOffset = 0;
  bool noAddressWait = false;
};

void AddOptions(CLI::App& cli, RawOptions& raw) {
  cli.add_flag("--headless", raw.headless,
               "no window even where a display exists; the log goes to standard output "
               "(without DISPLAY or WAYLAND_DISPLAY, or in a build without Qt, the gateway "
               "runs headless anyway)");
  cli.add_option("--backplane", raw.backplane,
                 "the slot bus (COM1): sim (the built-in controller), sim:FILE (a controller "
                 "described in a TOML file) or tty:SLOT=DEVICE[@AA],... (real modules)")
      ->type_name("SPEC")
      ->capture_default_str();
  cli.add_option("--serial", raw.serial, "the RS-232/485 port (COM3): sim, sim:FILE or tty:DEVICE")
      ->type_name("SPEC")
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
  cli.add_option("--port-offset", raw.portOffset,
                 "added to the ports 10000, 10002 and 10003 when binding; replies and log "
                 "texts keep the service numbers")
      ->type_name("N")
      ->capture_default_str()
      ->check(CLI::Range(kLowestOffset, kHighestOffset));
  cli.add_flag("--no-address-wait", raw.noAddressWait,
               "skip the wait of up to ten seconds for a non-loop-back address (tests, "
               "containers)");
  cli.set_version_flag("--version", std::string(kProgram) + " " + VASK_VERSION,
                       "print the version and end");
}

std::variant<Options, EndAtOnce> Finish(const RawOptions& raw, std::ostream& err) {
  Options options;
  options.headless = raw.headless;
  options.backplane = raw.backplane;
  options.serial = raw.serial;
  in_addr address{};
  if (::inet_pton(AF_INET, raw.listen.c_str(), &address) != 1) {
    err << kProgram << ": --listen: not an IPv4 address: " << raw.listen << "\n";
    return EndAtOnce{2};
  }
  options.network.bindAddress = ntohl(address.s_addr);
  options.network.portOffset = raw.portOffset;
  options.network.waitForAddress = !raw.noAddressWait;
  options.dataDir = raw.dataDir.empty()
                        ? DefaultDataDir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"))
                        : std::filesystem::path(raw.dataDir);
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
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return EndAtOnce{cli.exit(e, out, err)};
  }
  return Finish(raw, err);
}

std::filesystem::path DefaultDataDir(const char* xdgDataHome, const char* home) {
  if (xdgDataHome != nullptr && xdgDataHome[0] == '/') {
    return std::filesystem::path(xdgDataHome) / kProgram;
  }
  if (home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / ".local" / "share" / kProgram;
  }
  return kProgram;
}

}  // namespace vask::app
