#include "app/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace vask::app {
namespace {

std::variant<Options, EndAtOnce> Parse(std::vector<const char*> args,
                                       std::string* errors = nullptr) {
  args.insert(args.begin(), "vask-gateway");
  std::ostringstream out;
  std::ostringstream err;
  auto parsed = ParseOptions(static_cast<int>(args.size()), args.data(), out, err);
  if (errors != nullptr) *errors = err.str();
  return parsed;
}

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
  EXPECT_EQ(defaults.network.bindAddress, 0u);
  EXPECT_EQ(defaults.network.portOffset, 0);
  EXPECT_TRUE(defaults.network.waitForAddress);
  EXPECT_EQ(defaults.backplane, "sim");
  EXPECT_EQ(defaults.serial, "sim");

  const Options moved = std::get<Options>(
      Parse({"--listen", "127.0.0.1", "--port-offset", "-9999", "--no-address-wait"}));
  EXPECT_EQ(moved.network.bindAddress, 0x7F000001u);
  EXPECT_EQ(moved.network.portOffset, -9999);
  EXPECT_FALSE(moved.network.waitForAddress);
}

TEST(ParseOptions, RefusesWhatCannotBeServed) {
  // Offsets that would move a service port out of 1..65535, and addresses that are not IPv4.
  const std::vector<std::vector<const char*>> refused = {
      {"--port-offset", "-10000"}, {"--port-offset", "55533"}, {"--port-offset", "x"},
      {"--listen", "localhost"},   {"--listen", "::1"},        {"--unknown"}};
  for (const auto& args : refused) {
    SCOPED_TRACE(std::string(args[0]) + (args.size() > 1 ? std::string(" ") + args[1] : ""));
    std::string errors;
    const auto parsed = Parse(args, &errors);
    ASSERT_TRUE(std::holds_alternative<EndAtOnce>(parsed));
    EXPECT_NE(std::get<EndAtOnce>(parsed).code, 0);
    EXPECT_FALSE(errors.empty());
  }
}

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
