#pragma once
// The command line of vask-gateway.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <variant>

#include "bus/bus_options.h"
#include "gateway/network_startup.h"
#include "platform/exit_codes.h"
#include "views/view_options.h"

namespace vask::app {

struct Options {
  bool headless = false;                  // no status window even where a display exists
  BackendChoice backplane = SimSource{};  // tty choices carry the lock folder
  BackendChoice serial = SimSource{};
  std::filesystem::path dataDir;
  std::filesystem::path slotIo;    // DIR/SlotIO.io unless given
  std::filesystem::path settings;  // DIR/settings.reg unless given
  NetworkConfig network;
  views::ViewOptions views;
  bool check = false;  // report what start-up would find, then end
};

// The exit code when the program should end at once: after --help or --version (0) or after
// a bad option (kUsageError, the message already written to err).
struct EndAtOnce {
  int code;
};

std::variant<Options, EndAtOnce> ParseOptions(int argc, const char* const* argv, std::ostream& out,
                                              std::ostream& err);

// $XDG_DATA_HOME/vask-gateway when that is an absolute path, else
// $HOME/.local/share/vask-gateway, else ./vask-gateway. Either argument may be null.
std::filesystem::path DefaultDataDir(const char* xdgDataHome, const char* home);

}  // namespace vask::app
