// Choosing the backends from the start-up texts, and the bus that MakeBus builds from them.
#include <gtest/gtest.h>

#include <fstream>

#include "bus/bus_factory.h"
#include "bus/bus_options.h"
#include "bus/sim/sim_bus.h"
#include "bus/tty/line_options.h"
#include "tests/bus/send.h"
#include "tests/support/played_device.h"
#include "tests/support/temp_dir.h"

namespace vask {
namespace {

using test::Act;
using test::DeviceSpec;
using test::Script;

using test::Send;

// Builds the expected configuration from pairs of slot and target. Slots not named keep their
// default, and the order of the pairs makes no difference, since each is stored at its own index.
// The index is not checked, so callers stay within 0 to 7.
tty::TtyConfig Backplane(std::initializer_list<std::pair<int, tty::TtyTarget>> slots) {
  tty::TtyConfig config;
  for (const auto& [slot, target] : slots) config.slots[static_cast<std::size_t>(slot)] = target;
  return config;
}

// The whole choice is compared, so a text must set what it names and leave the other fields at
// their defaults.
TEST(BusOptions, GoodTextsChooseTheirBackend) {
  using tty::Address;
  using tty::TtyTarget;
  // The options that "speed=9600;parity=even" must give; 2 is the code for even parity.
  tty::LineOptions slow;
  slow.speed = 9600;
  slow.parity = 2;
  struct Case {
    const char* text;
    BackendChoice choice;
  };
  // Several slots may share one device when each has its own address, and they need not be in
  // rising order. When a shared line has options, giving them with one slot is enough: slot 2 in
  // the last case names the same device without any, and its own target keeps them empty.
  const Case cases[] = {
      {"sim", SimSource{}},
      {"sim:lab/sim.toml", SimSource{"lab/sim.toml"}},
      {"tty:1=/dev/ttyUSB0", Backplane({{1, TtyTarget{"/dev/ttyUSB0", {}, {}}}})},
      {"tty:1=/dev/ttyUSB0@05,3=/dev/ttyUSB0@07,0=/dev/ttyS1",
       Backplane({{1, TtyTarget{"/dev/ttyUSB0", Address{'0', '5'}, {}}},
                  {3, TtyTarget{"/dev/ttyUSB0", Address{'0', '7'}, {}}},
                  {0, TtyTarget{"/dev/ttyS1", {}, {}}}})},
      {"tty:7=/dev/serial/by-id/usb-x@my@0a",  // the last '@' starts the address; upper-cased
       Backplane({{7, TtyTarget{"/dev/serial/by-id/usb-x@my", Address{'0', 'A'}, {}}}})},
      {"tty:1=/dev/ttyUSB0@05;speed=9600;parity=even,2=/dev/ttyUSB0@06",
       Backplane({{1, TtyTarget{"/dev/ttyUSB0", Address{'0', '5'}, slow}},
                  {2, TtyTarget{"/dev/ttyUSB0", Address{'0', '6'}, {}}}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<BackendChoice> parsed = ParseBackplaneOption(c.text);
    // Has to stop the test here, because the next line reads the parsed value.
    ASSERT_TRUE(parsed) << parsed.Error();
    EXPECT_TRUE(*parsed == c.choice);
  }
  tty::TtyConfig com3;
  com3.com3Device = "/dev/ttyS0";
  EXPECT_TRUE(*ParseSerialOption("tty:/dev/ttyS0") == BackendChoice{com3});
  // The text below gives the options in the other order than the backplane case did, and the
  // result must be the same.
  com3.com3Options = slow;
  EXPECT_TRUE(*ParseSerialOption("tty:/dev/ttyS0;parity=even;speed=9600") == BackendChoice{com3});
  EXPECT_TRUE(*ParseSerialOption("sim") == BackendChoice{SimSource{}});
}

TEST(LineOptions, EachOptionSetsItsFieldAndNothingElse) {
  struct Case {
    const char* text;
    tty::LineOptions expected;
  };
  // Makes the expected value by applying one change to default options. A parser that touched
  // another field as well would therefore fail the comparison.
  const auto with = [](auto set) {
    tty::LineOptions options;
    set(options);
    return options;
  };
  // Parity codes are 0 for none and 1 for odd. The stop codes are not the number of stop bits:
  // "stop=1" gives 0 and "stop=2" gives 2. A delay given alone switches RS-485 on too, and with
  // "rs485-after=3" the delay before stays 0.
  const Case cases[] = {
      {"speed=38400", with([](auto& o) { o.speed = 38400; })},
      {"data=7", with([](auto& o) { o.dataBits = 7; })},
      {"parity=none", with([](auto& o) { o.parity = 0; })},
      {"parity=odd", with([](auto& o) { o.parity = 1; })},
      {"stop=1", with([](auto& o) { o.stopBits = 0; })},  // the library's codes
      {"stop=2", with([](auto& o) { o.stopBits = 2; })},
      {"rs485", with([](auto& o) { o.rs485 = tty::Rs485{}; })},
      {"rs485-before=5;rs485-after=100", with([](auto& o) {
         o.rs485 = tty::Rs485{5, 100};
       })},
      {"rs485;rs485-after=3", with([](auto& o) {
         o.rs485 = tty::Rs485{0, 3};
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    tty::LineOptions options;
    // The parser returns an error text, so an empty one means success; the result goes into the
    // object passed in.
    EXPECT_EQ(tty::ParseLineOptions(c.text, options), "");
    EXPECT_TRUE(options == c.expected);
  }
}

TEST(LineOptions, OpeningTakesTheOptionsAndASpeedChangeKeepsTheFraming) {
  tty::LineOptions options;
  options.speed = 9600;
  options.parity = 2;
  options.stopBits = 2;
  // The fields are speed, data bits, parity and stop bits. This is what the caller asks for,
  // against which the configured options are weighed.
  const tty::LineSettings asked{115200, 8, 0, 0};
  const tty::LineSettings opening = tty::OpeningSettings(options, asked);
  // A configured field wins over the one asked for: 9600 replaces 115200. Data bits were not
  // configured, so the 8 asked for remains.
  EXPECT_EQ(opening.baud, 9600u);
  EXPECT_EQ(opening.dataBits, 8);
  EXPECT_EQ(opening.parity, 2);
  EXPECT_EQ(opening.stopBits, 2);
  // On a change the speed rule turns round: the 19200 now requested is used and not the configured
  // 9600. Parity and stop bits still come from the options, or the device would no longer
  // understand the line.
  const tty::LineSettings changed = tty::ChangedSettings(options, {19200, 8, 0, 0});
  EXPECT_EQ(changed.baud, 19200u);  // the pass-through's speed of the request
  EXPECT_EQ(changed.parity, 2);
  EXPECT_EQ(changed.stopBits, 2);
}

TEST(BusOptions, BadTextsSayWhatIsWrong) {
  struct Case {
    // Chooses the parser: true for the backplane text, false for the serial one.
    bool backplane;
    const char* text;
    const char* error;
  };
  // A comma separates backplane entries, so "9600" after one is read as an entry of its own. The
  // address belongs before the first semicolon; in "speed=9600@05" it is taken as part of the
  // option's value. One device has one set of line options, hence the refusal of 9600 and 19200
  // for the same path.
  const Case cases[] = {
      {true, "",
       "backplane bus '': expected sim, sim:FILE or tty:SLOT=DEVICE[@AA][;OPTION...],..."},
      {true, "simulator", "backplane bus 'simulator': expected sim"},
      {true, "sim:", "backplane bus 'sim:': the simulator file name is empty"},
      {true, "tty:", "backplane bus 'tty:': entry '' is not SLOT=DEVICE"},
      {true, "tty:/dev/ttyUSB0", "entry '/dev/ttyUSB0' is not SLOT=DEVICE"},
      {true, "tty:1=/dev/ttyS1,9600", "entry '9600' is not SLOT=DEVICE"},
      {true, "tty:8=/dev/ttyUSB0", "slot '8' is outside 0..7"},
      {true, "tty:12=/dev/ttyUSB0", "slot '12' is outside 0..7"},
      {true, "tty:1=/dev/a,1=/dev/b", "slot 1 is mapped twice"},
      {true, "tty:1=/dev/a,", "entry '' is not SLOT=DEVICE"},
      {true, "tty:2=", "slot 2 has no device"},
      {true, "tty:2=@05", "slot 2 has no device"},
      {true, "tty:2=;speed=9600", "slot 2 has no device"},
      {true, "tty:2=/dev/a@5", "the address '5' of slot 2 must be two hexadecimal digits"},
      {true, "tty:2=/dev/a@005", "the address '005' of slot 2 must be two hexadecimal digits"},
      {true, "tty:3=/dev/ttyS1@ZZ", "the address 'ZZ' of slot 3 must be two hexadecimal digits"},
      {true, "tty:3=/dev/ttyS1@0G", "the address '0G' of slot 3 must be two hexadecimal digits"},
      {true, "tty:3=/dev/a;speed=9600@05", "line option 'speed=9600@05': expected a line speed"},
      {true, "tty:1=/dev/a;speed=9600,2=/dev/a;speed=19200",
       "slot 2 gives /dev/a other line options than an earlier slot"},
      {true, "tty:1=/dev/a;baud=9600", "slot 1: unknown line option 'baud=9600'"},
      {false, "tty:", "serial bus 'tty:': the device path is empty"},
      {false, "tty:;speed=9600", "serial bus 'tty:;speed=9600': the device path is empty"},
      {false, "tty", "serial bus 'tty': expected sim, sim:FILE or tty:DEVICE[;OPTION...]"},
      {false, "sim:", "serial bus 'sim:': the simulator file name is empty"},
      {false, "tty:/dev/ttyS0,9600",
       "the device path holds a ','; line options follow the path after ';'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<BackendChoice> parsed =
        c.backplane ? ParseBackplaneOption(c.text) : ParseSerialOption(c.text);
    EXPECT_FALSE(parsed);
    // The expected text need only occur somewhere in the message, which is why many cases give
    // just the telling part of it.
    EXPECT_NE(parsed.Error().find(c.error), std::string::npos) << parsed.Error();
  }
}

TEST(BusOptions, BadLineOptionsAreRefusedWithWhatWasExpected) {
  struct Case {
    const char* options;
    const char* error;
  };
  // The delays are tried just outside their range, with 101 and -1; 100 is accepted in the test of
  // good options. Values are case-sensitive, so "EVEN" is refused. A semicolon separates options,
  // so one at the end leaves an empty option behind it.
  const Case cases[] = {
      {"speed=12345", "line option 'speed=12345': expected a line speed in bit/s"},
      {"speed=", "line option 'speed=': expected a line speed"},
      {"speed=9600x", "line option 'speed=9600x': expected a line speed"},
      {"speed", "line option 'speed' needs a value"},
      {"data=9", "line option 'data=9': expected 5, 6, 7 or 8"},
      {"parity=mark", "line option 'parity=mark': expected none, odd or even"},
      {"parity=EVEN", "line option 'parity=EVEN': expected none, odd or even"},
      {"stop=1.5", "line option 'stop=1.5': expected 1 or 2"},
      {"rs485=yes", "line option 'rs485=yes' takes no value"},
      {"rs485-before=101", "line option 'rs485-before=101': expected milliseconds, 0 to 100"},
      {"rs485-after=-1", "line option 'rs485-after=-1': expected milliseconds, 0 to 100"},
      {"speed=9600;speed=9600", "line option speed is given twice"},
      {"rs485;rs485", "line option rs485 is given twice"},
      {"speed=9600;", "an empty line option"},
      {"speed=9600;;parity=odd", "an empty line option"},
      {"crtscts", "unknown line option 'crtscts' (known: speed=, data=, parity=, stop=, rs485,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const Result<BackendChoice> parsed =
        ParseSerialOption(std::string("tty:/dev/ttyS0;") + c.options);
    EXPECT_FALSE(parsed);
    EXPECT_NE(parsed.Error().find(c.error), std::string::npos) << parsed.Error();
  }
}

class MakeBusTest : public ::testing::Test {
 protected:
  // Moves the lock directory into the test's own folder, so that a run does not depend on the
  // system's. The choice must hold a tty configuration; for a simulator choice std::get would
  // throw.
  BackendChoice InLockDir(const Result<BackendChoice>& parsed) {
    EXPECT_TRUE(parsed) << parsed.Error();
    BackendChoice choice = *parsed;
    std::get<tty::TtyConfig>(choice).lockDir = dir_.Path();
    return choice;
  }
  std::string WriteSim(const std::string& name, const std::string& text) {
    // The unnamed stream is destroyed at the end of this statement, which closes the file, so the
    // content is complete before the path is handed out.
    std::ofstream(dir_ / name) << text;
    return (dir_ / name).string();
  }
  test::TempDir dir_;
};

TEST_F(MakeBusTest, BuiltInSimulatorServesBothPortsAsOneController) {
  Result<std::unique_ptr<SerialBus>> made = MakeBus("sim", "sim");
  ASSERT_TRUE(made) << made.Error();
  // When both ports name the same source, MakeBus gives the simulator itself and no bus that
  // divides the ports between two backends. The cast tells the two results apart.
  auto* sim = dynamic_cast<sim::SimBus*>(made->get());
  ASSERT_NE(sim, nullptr);
  ASSERT_EQ(sim->Open_Com(1, 115200, 8, 0, 0), bus_result::kOk);
  ASSERT_EQ(sim->Open_Com(3, 115200, 8, 0, 0), bus_result::kOk);
  // Backplane modules are addressed as 00 and told apart by the selected slot, so "$00M" on COM1
  // is answered by slot 1. The device on COM3 answers to its own address, 01.
  sim->ChangeSlotToB5X(1);
  EXPECT_EQ(Send(*sim, 1, "$00M").reply, "!00QX217");
  EXPECT_EQ(Send(*sim, 3, "$01M").reply, "!01QX217");
}

TEST_F(MakeBusTest, OneFileNamedTwoWaysIsOneController) {
  const std::string file = WriteSim("lab.toml", "[slot.2]\nname = \"QA100\"\n");
  Result<std::unique_ptr<SerialBus>> made =
      MakeBus("sim:" + file, "sim:" + (dir_ / "." / "lab.toml").string());
  ASSERT_TRUE(made) << made.Error();
  EXPECT_NE(dynamic_cast<sim::SimBus*>(made->get()), nullptr);
}

TEST_F(MakeBusTest, EachPortGoesToItsOwnBackend) {
  const std::string file = WriteSim("lab.toml", "[slot.2]\nname = \"QA100\"\n");
  Result<std::unique_ptr<SerialBus>> made = MakeBus("sim:" + file, "sim");
  ASSERT_TRUE(made) << made.Error();
  SerialBus& bus = **made;
  // Two different sources cannot be one simulator, so the bus must be of another type, one that
  // passes a call on by its port number.
  EXPECT_EQ(dynamic_cast<sim::SimBus*>(&bus), nullptr);
  ASSERT_EQ(bus.Open_Com(1, 115200, 8, 0, 0), bus_result::kOk);
  ASSERT_EQ(bus.Open_Com(3, 115200, 8, 0, 0), bus_result::kOk);
  // Neither backend stands behind port 2, so opening it has to fail.
  EXPECT_NE(bus.Open_Com(2, 115200, 8, 0, 0), bus_result::kOk);
  bus.ChangeSlotToB5X(2);
  EXPECT_EQ(Send(bus, 1, "$00M").reply, "!00QA100");  // the file's controller
  EXPECT_EQ(Send(bus, 3, "$01M").reply, "!01QX217");  // the built-in COM3 device
  // Closing one port must leave the other working: COM1 now refuses the request while COM3 still
  // answers.
  bus.Close_Com(1);
  EXPECT_NE(Send(bus, 1, "$00M").result, bus_result::kOk);
  EXPECT_EQ(Send(bus, 3, "$01M").result, bus_result::kOk);
}

TEST_F(MakeBusTest, TtyBackendsReachTheirDevices) {
  DeviceSpec line;
  // The played device knows just the address 05, while the caller below sends "$00M" and expects
  // "!00QX217". So the address is exchanged in both directions: 00 becomes 05 on the line, and 05
  // becomes 00 in the reply.
  line.scripts["$05M"] = Script{Act::kAnswer, "!05QX217"};
  const auto rs485 = test::PlayDevice(dir_.Path(), "rs485", line);
  DeviceSpec device;
  // The serial port has no such mapping: the request "$01M" and its reply pass through unchanged.
  device.scripts["$01M"] = Script{Act::kAnswer, "!01QY305"};
  const auto com3 = test::PlayDevice(dir_.Path(), "com3", device);

  // The choices are parsed separately here, and not given to MakeBus as text, because the lock
  // directory has to be changed in between.
  Result<std::unique_ptr<SerialBus>> made =
      MakeBus(InLockDir(ParseBackplaneOption("tty:4=" + rs485->Name() + "@05")),
              InLockDir(ParseSerialOption("tty:" + com3->Name())));
  ASSERT_TRUE(made) << made.Error();
  SerialBus& bus = **made;
  ASSERT_EQ(bus.Open_Com(1, 115200, 8, 0, 0), bus_result::kOk);
  ASSERT_EQ(bus.Open_Com(3, 115200, 8, 0, 0), bus_result::kOk);
  // Slot 4 is the one mapped to the device above, so it must be selected before the request is
  // sent.
  bus.ChangeSlotToB5X(4);
  EXPECT_EQ(Send(bus, 1, "$00M").reply, "!00QX217");
  EXPECT_EQ(Send(bus, 3, "$01M").reply, "!01QY305");
}

TEST_F(MakeBusTest, BadTextOrSimulatorFileGivesNoBus) {
  // The misspelt key stands on the second line of the file, which is the ":2:" in the expected
  // messages.
  const std::string bad = WriteSim("bad.toml", "[slot.1]\nnmae = \"QX217\"\n");
  struct Case {
    std::string backplane;
    std::string serial;
    std::string error;
  };
  // One bad side is enough to refuse the bus, whichever port it belongs to and however good the
  // other text is. The cases cover a faulty file, an absent file and a text that does not parse.
  const Case cases[] = {
      {"sim:" + bad, "sim", bad + ":2: unknown key 'nmae'"},
      {"sim", "sim:" + bad, bad + ":2: unknown key 'nmae'"},
      {"sim:" + (dir_ / "absent.toml").string(), "sim", "absent.toml: cannot read"},
      {"serial", "sim", "backplane bus 'serial'"},
      {"sim", "tty:", "serial bus 'tty:'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.backplane + " " + c.serial);
    const Result<std::unique_ptr<SerialBus>> made = MakeBus(c.backplane, c.serial);
    EXPECT_FALSE(made);
    EXPECT_NE(made.Error().find(c.error), std::string::npos) << made.Error();
  }
}

}  // namespace
}  // namespace vask
