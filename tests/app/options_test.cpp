/*
 * Runs ParseOptions in-process on short argument lists and checks which side of its result comes
 * back: filled Options, or EndAtOnce with an exit code and a message on the error stream. The
 * tests go through two helpers, one passing the arguments as they stand and one that asks for
 * simulation first. Where a test expects Options, std::get throws on a refusal, so an unexpected
 * EndAtOnce fails the test. DefaultDataDir is checked on its own, with the environment's values
 * passed as plain arguments.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace vask::app {
namespace {

// The vector is taken by value because the program name has to go in front as argv[0]. Text for
// standard output is dropped, and the error text is handed back only to a caller that passes a
// string for it.
std::variant<Options, EndAtOnce> ParseAsGiven(std::vector<const char*> args,
                                              std::string* errors = nullptr) {
  args.insert(args.begin(), "vask-gateway");
  std::ostringstream out;
  std::ostringstream err;
  auto parsed = ParseOptions(static_cast<int>(args.size()), args.data(), out, err);
  if (errors != nullptr) *errors = err.str();
  return parsed;
}

// Most cases are about other options: a COM port not named is simulated.
std::variant<Options, EndAtOnce> Parse(std::vector<const char*> args,
                                       std::string* errors = nullptr) {
  // This goes in first, and ParseAsGiven then puts the program name before it. A device named in
  // args still wins over the simulator for its port.
  args.insert(args.begin(), "--simulate");
  return ParseAsGiven(std::move(args), errors);
}

TEST(ParseOptions, ServesTheSimulatorOnlyWhenAskedFor) {
  // Goes in step with missing below, index by index: with nothing named the message is general,
  // with only COM3 named it asks for COM1, and the other way round. A case added to one list needs
  // its text in the other.
  const std::vector<std::vector<const char*>> refused = {
      {},
      {"--serial", "tty:/dev/ttyS1"},
      {"--backplane", "tty:1=/dev/ttyS0", "--headless"},
  };
  const char* const missing[] = {"no device named;", "no device named for COM1 (--backplane);",
                                 "no device named for COM3 (--serial);"};
  for (std::size_t i = 0; i < refused.size(); ++i) {
    SCOPED_TRACE(missing[i]);
    std::string errors;
    const auto parsed = ParseAsGiven(refused[i], &errors);
    ASSERT_TRUE(std::holds_alternative<EndAtOnce>(parsed));
    EXPECT_EQ(std::get<EndAtOnce>(parsed).code, 2);
    EXPECT_NE(errors.find(missing[i]), std::string::npos) << errors;
    // Shows how to name them.
    EXPECT_NE(errors.find("--backplane tty:1=/dev/ttyS0 --serial tty:/dev/ttyS1\n"),
              std::string::npos);
    EXPECT_NE(errors.find("  vask-gateway --simulate\n"), std::string::npos);
  }

  // With --simulate alone both ports are simulated. Beside a named device it fills just the other
  // port, and it is not needed once both ports are named, even if they are named as "sim".
  const Options both = std::get<Options>(ParseAsGiven({"--simulate"}));
  EXPECT_TRUE(both.backplane == BackendChoice{SimSource{}});
  EXPECT_TRUE(both.serial == BackendChoice{SimSource{}});
  const Options rest =
      std::get<Options>(ParseAsGiven({"--serial", "tty:/dev/ttyS1", "--simulate"}));
  EXPECT_TRUE(rest.backplane == BackendChoice{SimSource{}});
  EXPECT_EQ(std::get<tty::TtyConfig>(rest.serial).com3Device, "/dev/ttyS1");
  const Options named =
      std::get<Options>(ParseAsGiven({"--backplane", "sim", "--serial", "sim:/srv/com3.toml"}));
  EXPECT_TRUE(named.serial == BackendChoice{SimSource{"/srv/com3.toml"}});
}

// A file named by its own option keeps its path, while the other still comes from the data folder.
TEST(ParseOptions, FillsTheDataFilesFromTheDataDirUnlessGivenAlone) {
  const Options all =
      std::get<Options>(Parse({"--data-dir", "/srv/gw", "--settings", "/etc/gw.reg"}));
  EXPECT_EQ(all.slotIo, "/srv/gw/SlotIO.io");
  EXPECT_EQ(all.settings, "/etc/gw.reg");

  const Options slotIo =
      std::get<Options>(Parse({"--data-dir", "/srv/gw", "--slotio", "/tmp/S.io"}));
  EXPECT_EQ(slotIo.slotIo, "/tmp/S.io");
  EXPECT_EQ(slotIo.settings, "/srv/gw/settings.reg");
}

TEST(ParseOptions, NetworkDefaultsBindEverywhereOnTheServicePortsAndWaitForAnAddress) {
  const Options defaults = std::get<Options>(Parse({}));
  // Zero is the IPv4 wildcard address, 0.0.0.0.
  EXPECT_EQ(defaults.network.bindAddress, 0u);
  EXPECT_EQ(defaults.network.portOffset, 0);
  EXPECT_TRUE(defaults.network.waitForAddress);
  EXPECT_TRUE(defaults.backplane == BackendChoice{SimSource{}});
  EXPECT_TRUE(defaults.serial == BackendChoice{SimSource{}});
  EXPECT_EQ(defaults.network.idleLimitMs, 30000u);

  const Options moved = std::get<Options>(
      Parse({"--listen", "127.0.0.1", "--port-offset", "-9999", "--no-address-wait"}));
  EXPECT_EQ(moved.network.bindAddress, 0x7F000001u);
  EXPECT_EQ(moved.network.portOffset, -9999);
  EXPECT_FALSE(moved.network.waitForAddress);
}

// A unit passes some options and its defaults file may give them again.
TEST(ParseOptions, TheLastOfARepeatedOptionHolds) {
  // Parse adds another --simulate in front, so flags are repeated here as well as options with
  // values, and neither may be refused as a duplicate.
  const Options options = std::get<Options>(
      Parse({"--headless", "--data-dir", "/var/lib/gw", "--listen", "0.0.0.0", "--idle-timeout",
             "5", "--headless", "--data-dir", "/srv/gw", "--listen", "127.0.0.1", "--idle-timeout",
             "60", "--serial", "tty:/dev/ttyS0", "--serial", "tty:/dev/ttyS1", "--simulate"}));
  EXPECT_TRUE(options.headless);
  EXPECT_EQ(options.slotIo, "/srv/gw/SlotIO.io");
  EXPECT_EQ(options.network.bindAddress, 0x7F000001u);
  EXPECT_EQ(options.network.idleLimitMs, 60000u);
  EXPECT_EQ(std::get<tty::TtyConfig>(options.serial).com3Device, "/dev/ttyS1");
}

// The stored limit is in milliseconds, so 90 becomes 90000.
TEST(ParseOptions, IdleTimeoutIsInSecondsAndZeroTurnsItOff) {
  EXPECT_EQ(std::get<Options>(Parse({"--idle-timeout", "90"})).network.idleLimitMs, 90000u);
  EXPECT_EQ(std::get<Options>(Parse({"--idle-timeout", "0"})).network.idleLimitMs, 0u);
}

// The single --lock-dir reaches both ports' configurations. What follows the device path, "@05" or
// ";speed=9600", must not end up in the path itself.
TEST(ParseOptions, TtyChoicesCarryTheLockFolder) {
  const Options options =
      std::get<Options>(Parse({"--backplane", "tty:1=/dev/ttyUSB0@05", "--serial",
                               "tty:/dev/ttyUSB1;speed=9600", "--lock-dir", "/tmp/locks"}));
  const auto& backplane = std::get<tty::TtyConfig>(options.backplane);
  const auto& serial = std::get<tty::TtyConfig>(options.serial);
  EXPECT_EQ(backplane.lockDir, "/tmp/locks");
  EXPECT_EQ(serial.lockDir, "/tmp/locks");
  EXPECT_EQ(serial.com3Options.speed, 9600u);
  // Without --lock-dir the folder is /run/lock.
  EXPECT_EQ(
      std::get<tty::TtyConfig>(std::get<Options>(Parse({"--serial", "tty:/dev/ttyS0"})).serial)
          .lockDir,
      "/run/lock");
}

TEST(ParseOptions, RefusesWhatCannotBeServed) {
  // Offsets that would move a service port out of 1..65535, and addresses that are not IPv4.
  const std::vector<std::vector<const char*>> refused = {
      {"--port-offset", "-10000"},
      {"--port-offset", "55533"},
      {"--port-offset", "x"},
      {"--listen", "localhost"},
      {"--listen", "::1"},
      {"--unknown"},
      {"--idle-timeout", "-1"},
      {"--idle-timeout", "4000001"},
      {"--backplane", "tty:3=/dev/ttyS1@ZZ"},
      {"--serial", "tty:/dev/ttyS0,9600"},
      {"--serial", "tty:/dev/ttyS0;baud=9600"},
      {"--headless", "extra"},
      {"--backplane", "tty:1=/dev/ttyUSB0@05", "--serial", "tty:/dev/ttyUSB0;speed=9600"}};
  for (const auto& args : refused) {
    SCOPED_TRACE(std::string(args[0]) + (args.size() > 1 ? std::string(" ") + args[1] : ""));
    std::string errors;
    // Parse supplies --simulate, so a port without a device cannot be the reason for the refusal.
    const auto parsed = Parse(args, &errors);
    ASSERT_TRUE(std::holds_alternative<EndAtOnce>(parsed));
    EXPECT_EQ(std::get<EndAtOnce>(parsed).code, 2);  // never CLI11's own codes
    EXPECT_FALSE(errors.empty());
  }
}

// A null pointer stands for a variable that is not set. With neither set the result is a relative
// path, so the folder then depends on the working directory.
TEST(DefaultDataDir, FollowsTheXdgDataHomeThenTheHomeFolder) {
  struct Case {
    const char* xdgDataHome;
    const char* home;
    const char* dir;
  };
  const Case cases[] = {
      {"/data", "/home/op", "/data/vask-gateway"},
      {"relative", "/home/op", "/home/op/.local/share/vask-gateway"},  // XDG: absolute only
      {nullptr, "/home/op", "/home/op/.local/share/vask-gateway"},
      {nullptr, nullptr, "vask-gateway"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefaultDataDir(c.xdgDataHome, c.home), c.dir);
  }
}

}  // namespace
}  // namespace vask::app
