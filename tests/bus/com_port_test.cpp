// COM ports by name on Windows: one port whatever name it is given, and what stands in the way
// of opening one, in an operator's words.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "bus/bus_options.h"
#include "bus/tty/serial_device.h"
#include "bus/tty/tty_bus.h"
#include "tests/bus/send.h"
#include "tests/support/captured_diagnostics.h"
#include "tests/support/played_device.h"
#include "tests/support/temp_dir.h"

namespace vask::tty {
namespace {

using ::testing::HasSubstr;

TEST(ComPortNames, OnePortByEachOfItsNames) {
  struct Case {
    const char* name;
    const char* other;
    bool same;
  };
  const Case cases[] = {
      {"COM5", "\\\\.\\COM5", true}, {"com5", "COM5", true},  {"\\\\.\\com12", "COM12", true},
      {"COM5", "COM15", false},      {"COM5", "COM6", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.other);
    EXPECT_EQ(DeviceIdentity(c.name) == DeviceIdentity(c.other), c.same);
  }
}

TEST(ComPortNames, OnePortOnBothGatewayPortsIsFound) {
  const auto backplane = ParseBackplaneOption("tty:2=COM5@05,3=COM6");
  ASSERT_TRUE(backplane) << backplane.Error();
  const auto same = ParseSerialOption("tty:\\\\.\\com5");
  const auto other = ParseSerialOption("tty:COM7");
  // The port is returned as the serial option spells it, although the backplane option calls it
  // COM5.
  EXPECT_EQ(DeviceOnBothPorts(*backplane, *same), "\\\\.\\com5");
  EXPECT_EQ(DeviceOnBothPorts(*backplane, *other), std::nullopt);
}

TtyConfig Com3At(const std::string& name, LineOptions options = {}) {
  TtyConfig config;
  config.com3Device = name;
  config.com3Options = options;
  return config;
}

TEST(ComPortOpen, WhatStandsInTheWayIsSaid) {
  test::TempDir dir;
  const std::string plainFile = (dir / "plain-file").string();
  { std::ofstream(dir / "plain-file") << "no serial port"; }
  // Passed with a device that does exist, so that the open gets as far as the line options and
  // fails on the 5 in the delays.
  LineOptions delayed;
  delayed.rs485 = Rs485{5, 0};
  const auto device = test::PlayDevice(dir.Path(), "com", {});
  struct Case {
    TtyConfig config;
    const char* said;
  };
  // The three rows fail for different reasons: no such name, a name that exists but is an ordinary
  // file, and a real device with options that are refused.
  const Case cases[] = {
      {Com3At("COM9999"), "cannot open COM9999: no such device"},
      {Com3At(plainFile), "not a serial port"},
      {Com3At(device->Name(), delayed), "the driver's RS-485 mode has no delays"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    // A fresh capture for each row, so that a message from an earlier row cannot satisfy this one.
    // It stands before the bus to be in place when the port is opened.
    test::CapturedDiagnostics diagnostics;
    TtyBus bus(c.config);
    // The result code is the same for every row; only the text tells the operator which obstacle
    // it was.
    EXPECT_EQ(bus.Open_Com(3, 115200, 8, 0, 0), bus_result::kOpenFailed);
    EXPECT_THAT(diagnostics.Text(), HasSubstr(c.said));
  }
}

}  // namespace
}  // namespace vask::tty
