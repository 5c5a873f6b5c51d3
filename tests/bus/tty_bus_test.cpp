// What only real serial ports have: termios settings, device paths, the slot-to-device map with
// module addresses, the wire framing and the lock against a second user of a device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>

#include <fstream>
#include <span>
#include <string_view>
#include <vector>

#include "bus/tty/tty_bus.h"
#include "bus/tty/wire_frame.h"
#include "platform/unique_fd.h"
#include "tests/bus/send.h"
#include "tests/support/pty_device.h"
#include "tests/support/temp_dir.h"

namespace vask::tty {
namespace {

using test::Act;
using test::DeviceSpec;
using test::PtyDevice;
using test::Script;
using test::Send;
using ::testing::ElementsAre;

// Drives TtyBus against pseudo-terminals that play the serial devices, then looks at what arrived
// on the device's side: the termios settings, the commands received and the replies handed back. A
// bus test builds a TtyConfig that maps COM3 or backplane slots to device links, opens the port,
// picks a slot where the backplane is used, and exchanges commands through Send. The fixture's
// temporary folder holds both the links and the lock files. The last two tests call the framing
// functions directly, with no device.
constexpr std::uint16_t kSilenceMs = 20;

// Asks through the master end, which on Linux reports the settings of the terminal end, the one
// the bus opened and programmed. The test therefore needs no second open of a device that the bus
// holds locked.
termios SettingsSeenBy(const PtyDevice& device) {
  termios tio{};
  ::tcgetattr(device.Master(), &tio);
  return tio;
}

// GoogleTest builds a new fixture for each test, so each has its own folder and lock files.
// Keeping lockDir inside it stops the tests from touching, or being refused by, locks of the
// machine they run on. Devices and buses are locals of the test bodies and so end before dir_
// removes the folder.
class TtyBusTest : public ::testing::Test {
 protected:
  TtyConfig Config() const {
    TtyConfig config;
    config.lockDir = dir_.Path();
    return config;
  }
  TtyConfig Com3At(const std::filesystem::path& device, LineOptions options = {}) const {
    TtyConfig config = Config();
    config.com3Device = device;
    config.com3Options = options;
    return config;
  }

  test::TempDir dir_;
};

TEST_F(TtyBusTest, LineIsRaw8N1AtTheSpeedAsked) {
  PtyDevice device(dir_ / "com3", {});
  TtyBus bus(Com3At(device.Link()));
  ASSERT_EQ(bus.Open_Com(3, 9600, 8, 0, 0), bus_result::kOk);
  termios tio = SettingsSeenBy(device);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B9600));
  // CS8 sets both bits of the CSIZE mask, so equality demands eight data bits and, at once, no
  // parity, one stop bit and no hardware flow control.
  EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
  // With ICANON on, a read would wait for a newline, which a reply ending in CR never brings. ECHO
  // would send replies back to the device.
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  // ICRNL would turn the CR that ends a reply into a newline, and IXON would swallow the XON and
  // XOFF characters.
  EXPECT_EQ(tio.c_iflag & (ICRNL | IXON | IXOFF | ISTRIP), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);

  EXPECT_EQ(bus.Change_Config(3, 19200, 8, 0, 0), bus_result::kOk);
  tio = SettingsSeenBy(device);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B19200));
}

TEST_F(TtyBusTest, UnsupportedSpeedOrLineCodeIsRefusedAndChangesNothing) {
  PtyDevice device(dir_ / "com3", {});
  TtyBus bus(Com3At(device.Link()));
  EXPECT_EQ(bus.Open_Com(3, 12345, 8, 0, 0), bus_result::kBadSpeed);
  // The refused open must leave the port closed, not open at some other speed.
  EXPECT_EQ(Send(bus, 3, "$01M").result, bus_result::kNotOpen);
  EXPECT_EQ(bus.Open_Com(3, 9600, 8, 0, 1), bus_result::kBadLineSettings);  // 1.5 stop bits
  EXPECT_EQ(bus.Open_Com(3, 9600, 9, 0, 0), bus_result::kBadLineSettings);

  // Two stop bits; data bits and parity cannot be seen here, since a pty forces 8N.
  ASSERT_EQ(bus.Open_Com(3, 9600, 8, 0, 2), bus_result::kOk);
  termios tio = SettingsSeenBy(device);
  EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
  // The port is open at 9600 here, so a refused change must leave that speed in force.
  EXPECT_EQ(bus.Change_Config(3, 12345, 8, 0, 0), bus_result::kBadSpeed);
  tio = SettingsSeenBy(device);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B9600));
}

TEST_F(TtyBusTest, MissingDeviceOrNonTerminalFailsToOpen) {
  std::ofstream(dir_ / "plain-file") << "not a terminal";
  // The first path does not exist and the second opens as a file but has no terminal settings;
  // both must end as a failed open with the port left closed.
  for (const auto& path : {dir_ / "missing", dir_ / "plain-file"}) {
    SCOPED_TRACE(path);
    TtyBus bus(Com3At(path));
    EXPECT_EQ(bus.Open_Com(3, 115200, 8, 0, 0), bus_result::kOpenFailed);
    EXPECT_EQ(Send(bus, 3, "$01M").result, bus_result::kNotOpen);
  }
}

TEST_F(TtyBusTest, SecondUserOfADeviceIsRefusedUntilTheFirstCloses) {
  PtyDevice device(dir_ / "com3", {});
  TtyBus first(Com3At(device.Link()));
  // Both buses live in one process and share lockDir, so the refusal must hold between two users
  // inside the same program too.
  TtyBus second(Com3At(device.Link()));
  ASSERT_EQ(first.Open_Com(3, 115200, 8, 0, 0), bus_result::kOk);
  EXPECT_EQ(second.Open_Com(3, 115200, 8, 0, 0), bus_result::kOpenFailed);
  first.Close_Com(3);
  EXPECT_EQ(second.Open_Com(3, 115200, 8, 0, 0), bus_result::kOk);
}

TEST_F(TtyBusTest, BackplaneOpensOnlyWhenEveryMappedDeviceOpens) {
  PtyDevice device(dir_ / "line", {});
  TtyConfig config = Config();
  config.slots[1] = TtyTarget{device.Link(), {}, {}};
  config.slots[2] = TtyTarget{dir_ / "missing", {}, {}};
  TtyBus bus(config);
  EXPECT_EQ(bus.Open_Com(1, 115200, 8, 0, 0), bus_result::kOpenFailed);
  // Slot 1's own device is fine, yet the exchange must fail: one missing device keeps the whole
  // backplane port closed.
  bus.ChangeSlotToB5X(1);
  EXPECT_EQ(Send(bus, 1, "$00M").result, bus_result::kNotOpen);
}

TEST_F(TtyBusTest, SlotsOnOneLineAreReachedByTheirAddresses) {
  DeviceSpec spec;
  spec.scripts["$05M"] = Script{Act::kAnswer, "!05QX217"};
  spec.scripts["$07M"] = Script{Act::kAnswer, "!07QY305"};
  spec.scripts["#07"] = Script{Act::kAnswer, ">+01.50"};
  PtyDevice line(dir_ / "rs485", spec);
  TtyConfig config = Config();
  config.slots[1] = TtyTarget{line.Link(), Address{'0', '5'}, {}};
  config.slots[3] = TtyTarget{line.Link(), Address{'0', '7'}, {}};
  TtyBus bus(config);
  ASSERT_EQ(bus.Open_Com(1, 115200, 8, 0, 0), bus_result::kOk);

  // With slot 3 chosen, $00M leaves as $07M and the reply !07QY305 comes back as !00QY305, so the
  // caller works with address 00 whichever slot it talks to.
  bus.ChangeSlotToB5X(3);
  EXPECT_EQ(Send(bus, 1, "$00M").reply, "!00QY305");
  EXPECT_EQ(Send(bus, 1, "#00").reply, ">+01.50");  // a reply without the address stays as it is
  bus.ChangeSlotToB5X(1);
  EXPECT_EQ(Send(bus, 1, "$00M").reply, "!00QX217");
  bus.ChangeSlotToB5X(2);
  // Slot 2 has no target. The list of received commands below shows that nothing was sent to the
  // line for it.
  EXPECT_EQ(Send(bus, 1, "$00M").result, bus_result::kNoDevice);
  EXPECT_THAT(line.Received(3), ElementsAre("$07M", "#07", "$05M"));
}

TEST_F(TtyBusTest, ChecksumCoversTheAddressAsSent) {
  DeviceSpec spec;
  spec.checksum = true;
  spec.scripts["$05M"] = Script{Act::kAnswer, "!05QX217"};
  PtyDevice line(dir_ / "rs485", spec);
  TtyConfig config = Config();
  config.slots[0] = TtyTarget{line.Link(), Address{'0', '5'}, {}};
  TtyBus bus(config);
  ASSERT_EQ(bus.Open_Com(1, 115200, 8, 0, 0), bus_result::kOk);
  // No slot was chosen, so the exchange goes to slot 0. The checksum has to be worked out after
  // the address is put in: $05M sums to 0xD6, while $00M would give 0xD1.
  EXPECT_EQ(Send(bus, 1, "$00M", 2000, exchange_option::kChecksum).reply, "!00QX217");
}

TEST_F(TtyBusTest, DeviceStillAwayFailsEachExchangeUntilItIsBack) {
  DeviceSpec spec;
  spec.scripts["$01M"] = Script{Act::kAnswer, "!01QX217"};
  PtyDevice device(dir_ / "com3", spec);
  TtyBus bus(Com3At(device.Link()));
  ASSERT_EQ(bus.Open_Com(3, 9600, 8, 0, 0), bus_result::kOk);
  device.Vanish();
  EXPECT_EQ(Send(bus, 3, "$01M", kSilenceMs).result, bus_result::kDeviceGone);
  // The failed exchange let go of the device's number; any program's next pseudo-terminal takes
  // it, and it is not the device.
  int otherMaster = -1;
  int otherSlave = -1;
  ASSERT_EQ(::openpty(&otherMaster, &otherSlave, nullptr, nullptr, nullptr), 0);
  // Both ends stay open to the end of the test, so the number remains taken while the bus tries to
  // open its device again.
  const UniqueFd otherEnds[] = {UniqueFd(otherMaster), UniqueFd(otherSlave)};
  EXPECT_EQ(Send(bus, 3, "$01M", kSilenceMs).result, bus_result::kDeviceGone);
  // The line is closed at this point, so the new speed can only be remembered. The check after
  // Return() shows that the re-open uses 19200 and not the 9600 of Open_Com.
  EXPECT_EQ(bus.Change_Config(3, 19200, 8, 0, 0), bus_result::kOk);  // kept for the re-open

  device.Return();
  EXPECT_EQ(Send(bus, 3, "$01M").reply, "!01QX217");
  const termios tio = SettingsSeenBy(device);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B19200));
}

// Replies that take several reads, and one longer than a line keeps: it is cut to the first
// 1024 characters, and what follows up to its CR never reaches a later exchange.
TEST_F(TtyBusTest, LongRepliesAreReadWholeAndCutOnlyPastTheLinesLimit) {
  struct Case {
    std::size_t length;
    Act act;
    std::size_t kept;
  };
  for (const Case& c : {Case{300, Act::kAnswer, 300}, Case{700, Act::kPieces, 700},
                        Case{1100, Act::kAnswer, 1024}, Case{1300, Act::kPieces, 1024}}) {
    SCOPED_TRACE(c.length);
    std::string answer;
    // The alphabet repeats every 26 characters, so a piece that is lost, doubled or out of order
    // shows up in the comparison.
    for (std::size_t i = 0; i < c.length; ++i) answer.push_back(static_cast<char>('A' + i % 26));
    DeviceSpec spec;
    spec.scripts["$01L"] = Script{c.act, answer};
    spec.scripts["$01M"] = Script{Act::kAnswer, "!01QX217"};
    PtyDevice device(dir_ / "com3", spec);
    TtyBus bus(Com3At(device.Link()));
    ASSERT_EQ(bus.Open_Com(3, 115200, 8, 0, 0), bus_result::kOk);
    // The room asked for, 2048, is above the longest answer, so the cut at 1024 comes from the
    // line and not from the caller's buffer.
    const test::Exchange got = Send(bus, 3, "$01L", 2000, exchange_option::kPlain, 2048);
    EXPECT_EQ(got.result, bus_result::kOk);
    EXPECT_EQ(got.reply, answer.substr(0, c.kept));
    // For the 1100-character answer 76 characters are left over; if they were not dropped, they
    // would turn up in front of this reply.
    EXPECT_EQ(Send(bus, 3, "$01M").reply, "!01QX217");
  }
}

// Asking a line again for a speed it ran before a re-open programs it again: the re-open set
// the speed of Open_Com, whatever the line was asked before.
TEST_F(TtyBusTest, SpeedAskedBeforeAReopenIsProgrammedAgain) {
  PtyDevice device(dir_ / "com3", {});
  TtyBus bus(Com3At(device.Link()));
  ASSERT_EQ(bus.Open_Com(3, 9600, 8, 0, 0), bus_result::kOk);
  ASSERT_EQ(bus.Change_Config(3, 19200, 8, 0, 0), bus_result::kOk);
  // The second round opens the port while it is still open at 19200 from the first, so Open_Com
  // must reset the speed without a close as well.
  for (const bool closeFirst : {true, false}) {
    SCOPED_TRACE(closeFirst);
    if (closeFirst) bus.Close_Com(3);
    ASSERT_EQ(bus.Open_Com(3, 9600, 8, 0, 0), bus_result::kOk);
    EXPECT_EQ(bus.Change_Config(3, 19200, 8, 0, 0), bus_result::kOk);
    const termios tio = SettingsSeenBy(device);
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B19200));
  }
}

// An absent address leaves the command's own address alone; wire is the full frame expected, with
// its closing CR.
struct FrameCase {
  const char* command;
  std::optional<Address> address;
  bool checksum;
  const char* wire;
};

TEST(WireFrame, CommandGoesOutWithAddressChecksumAndCr) {
  const FrameCase cases[] = {
      {"$00M", std::nullopt, false, "$00M\r"},
      {"$00M", std::nullopt, true, "$00MD1\r"},  // 0x24 + 0x30 + 0x30 + 0x4D = 0xD1
      {"$00M", Address{'0', '5'}, true, "$05MD6\r"},
      {"$*0M", Address{'0', '5'}, false, "$*0M\r"},  // only the "00" address is replaced
      {"", std::nullopt, true, "00\r"},
  };
  // A buffer of just the room needed, holding an earlier exchange's frame.
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.command);
    // The X filling makes stale bytes visible: a frame returned too long, or with a position left
    // unwritten, would not equal the expected text.
    std::vector<char> room(std::string_view(c.command).size() + kFramingBytes, 'X');
    EXPECT_EQ(FrameCommand(c.command, {c.address, c.checksum}, room), c.wire);
  }
}

TEST(WireFrame, ReplyChecksumIsCheckedAndRemovedBeforeTheAddressGoesBack) {
  const Framing framing{Address{'0', '5'}, true};
  // The sum is taken over the line as received, with address 05. Putting 00 back first would lower
  // it by 5 to 0x1C4, and the correct C9 would be refused. Upper and lower case digits are both
  // accepted.
  for (const char* line : {"!05QX217C9", "!05QX217c9"}) {  // 0x1C9 modulo 256
    std::string received = line;
    // UnframeReply works in place and shortens the span it is given, here from 10 characters to 8,
    // so it needs a writable copy that outlives the span.
    std::span<char> reply(received);
    EXPECT_EQ(UnframeReply(reply, framing), bus_result::kOk);
    EXPECT_EQ(std::string_view(reply.data(), reply.size()), "!00QX217");
  }
  // A wrong sum, a missing sum and a line too short to hold one. In the second the last two
  // characters, 17, are taken as the sum, but the rest adds up to 0x161 and so would need 61.
  for (const char* line : {"!05QX217C8", "!05QX217", "9"}) {
    std::string received = line;
    std::span<char> reply(received);
    EXPECT_EQ(UnframeReply(reply, framing), bus_result::kBadChecksum) << line;
  }
}

}  // namespace
}  // namespace vask::tty
