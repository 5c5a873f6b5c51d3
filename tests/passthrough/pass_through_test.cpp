/*
 * Drives HandlePassThrough with one frame at a time and checks the line speed, the exchange on
 * COM3 and the reply to the client. A frame is ":", two hex digits of speed code, two of option,
 * two reserved, four of timeout in ms, then the command: ":0A000003E8$01M" is code 0x0A, option 0,
 * 1000 ms and "$01M". The simulated device answers, the bus records speeds, exchanges and closes,
 * and the client end reads what was sent. Records and unread replies add up within a test, so a
 * check on a single request must clear or read them first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "passthrough/pass_through.h"
#include "state/service_ports.h"
#include "tests/support/test_gateway.h"

namespace vask {
namespace {

constexpr std::uint8_t kCom3 = 3;

// A COM3 client with its port open at the admission speed, and a device that answers $01M.
class PassThroughTest : public ::testing::Test {
 protected:
  // Runs after the members below are built, so the client is connected before the port opens.
  // Opening does not count as a speed change: a test that sends only refused frames finds
  // SpeedChanges empty.
  PassThroughTest() {
    sim::SimConfig config;
    config.com3.replies["$01M"] = "!01DEV";
    t.sim.SetConfig(config);
    t.bus.Open_Com(kCom3, 115200, 8, 0, 0);
  }

  void Handle(std::string_view request) {
    HandlePassThrough(t.gateway, t.state.com3Client, request);
  }
  std::vector<test::RecordedExchange> Exchanges() const { return t.bus.Exchanges(); }

  test::TestGateway t;
  // Must stay below t, which its initializer uses: members are built in the order they are
  // declared.
  test::ClientEnd client = t.Connect(t.state.com3Client, kSerialTcpPort);
};

TEST_F(PassThroughTest, ExchangeGoesToTheLow8BitsOfSerialPort) {
  // 0x103 has low byte 3, so the exchange must land on COM3 although the whole value is 259.
  t.state.serialPort = 0x100 | kCom3;
  Handle(":0A000003E8$01M");
  const auto exchanges = Exchanges();
  ASSERT_EQ(exchanges.size(), 1u);
  EXPECT_EQ(exchanges[0].port, kCom3);
}

TEST_F(PassThroughTest, FrameSetsSpeedAndTimeoutAndReturnsTheAnswerWithOneCr) {
  Handle(":0A000003E8$01M");
  // The port is already at 115200, yet the request's speed is recorded: it is set without regard
  // to the current one.
  EXPECT_EQ(t.bus.SpeedChanges(kCom3), std::vector<std::uint32_t>{115200});
  const auto exchanges = Exchanges();
  ASSERT_EQ(exchanges.size(), 1u);
  EXPECT_EQ(exchanges[0].port, kCom3);
  EXPECT_EQ(exchanges[0].command, "$01M");
  EXPECT_EQ(exchanges[0].timeoutMs, 1000);
  EXPECT_EQ(exchanges[0].option, 0);
  EXPECT_EQ(client.ReadAvailable(), "!01DEV\r");
  // The answer and its CR leave in a single send, not as two pieces.
  EXPECT_EQ(t.sockets.Sends().size(), 1u);
}

struct FieldCase {
  const char* request;
  std::uint16_t timeoutMs;
  std::uint16_t option;
};

// Reserved bytes of any value change nothing; unreadable fields keep their defaults.
TEST_F(PassThroughTest, NumericFieldsReadAsHexWithDefaults) {
  // A field may start with blanks (" 1f4" is 0x1F4 = 500) and hex digits may be in either case.
  // One bad character spoils the whole field: option "X1" gives 0, not 1, and timeout "ZZZZ" gives
  // 300.
  for (const FieldCase c : {FieldCase{":0A0000ZZZZ$01M", 300, 0},
                            {":0A0000    $01M", 300, 0},
                            {":0A0000 1f4$01M", 500, 0},
                            {":0a00zz01F4$01M", 500, 0},
                            {":0A00!~01F4$01M", 500, 0},
                            {":0A0100FFFF$01M", 0xFFFF, 1},
                            {":0AX1000064$01M", 100, 0},
                            {":0Aff000064$01M", 100, 0xFF}}) {
    t.bus.ClearExchanges();
    Handle(c.request);
    const auto exchanges = Exchanges();
    ASSERT_EQ(exchanges.size(), 1u) << c.request;
    EXPECT_EQ(exchanges[0].command, "$01M") << c.request;
    EXPECT_EQ(exchanges[0].timeoutMs, c.timeoutMs) << c.request;
    EXPECT_EQ(exchanges[0].option, c.option) << c.request;
    EXPECT_EQ(client.ReadAvailable(), "!01DEV\r") << c.request;
  }
}

// Codes 00 to 02 give speed 0, and 03 to 0A climb from 1200 to 115200. An unreadable "zz" counts
// as code 0 and is not refused, while " A" reads as 0x0A.
TEST_F(PassThroughTest, EveryBaudCodeSelectsItsSpeed) {
  for (const char* code :
       {"00", "01", "02", "03", "04", "05", "06", "07", "08", "09", "0A", "0a", "zz", " A"}) {
    Handle(std::string(":") + code + "000003E8$01M");
  }
  EXPECT_EQ(t.bus.SpeedChanges(kCom3),
            (std::vector<std::uint32_t>{0, 0, 0, 1200, 2400, 4800, 9600, 19200, 38400, 57600,
                                        115200, 115200, 0, 115200}));
}

// Neither a request without ":" nor one whose speed code lies beyond the table reaches COM3,
// not even its line settings.
TEST_F(PassThroughTest, UnservableFramesAreRefusedWithNothingSent) {
  // 0x0B is the first code past the table, whose last is 0x0A. The last request shows that the
  // speed code is checked before the exit command, so a bad code keeps "$AAEX1" from ending the
  // gateway.
  for (const char* request : {"$01M", "", " :0A000003E8$01M", ":0B000003E8$01M", ":FF000003E8$01M",
                              ":0B000003E8$AAEX1"}) {
    Handle(request);
    EXPECT_EQ(client.ReadAvailable(), "?015008\r") << request;
  }
  EXPECT_TRUE(Exchanges().empty());
  EXPECT_TRUE(t.bus.SpeedChanges(kCom3).empty());
  EXPECT_FALSE(t.app.ExitRequested());
}

struct SilenceCase {
  const char* request;
  const char* reply;
};

// The device knows only "$01M", so these commands stay unanswered. The reply is "?" with the
// command's second and third characters, whatever the first is: "#02X" gives "?02". A command too
// short for both gives what it has.
TEST_F(PassThroughTest, NoAnswerGivesQuestionMarkAndTheCommandsAddress) {
  // The command may hold control bytes, which the reply must not: a line end or a NUL there
  // ends the address.
  for (const SilenceCase c : {SilenceCase{":0A000003E8#02X", "?02\r"},
                              {":0A000003E8$0", "?0\r"},
                              {":0A000003E8$", "?\r"},
                              {":0A000003E8", "?\r"},
                              {":0A", "?\r"},
                              {":0A000003E8\x02\x01\x03", "?\x01\x03\r"},
                              {":0A000003E8$0\n1", "?0\r"},
                              {":0A000003E8#\n1", "?\r"}}) {
    Handle(c.request);
    EXPECT_EQ(client.ReadAvailable(), c.reply) << c.request;
  }
  // The octal escape takes three digits, so a NUL and then the character 1 follow "$". The
  // explicit length is needed because a plain C string would end at the NUL; 15 also counts the
  // literal's own terminator.
  Handle(std::string_view(":0A000003E8$\0001", 15));
  EXPECT_EQ(client.ReadAvailable(), "?\r");
}

// The frame ends after the option field, so timeout and command are missing. It is still served:
// 300 ms and an empty command go to the device.
TEST_F(PassThroughTest, ShortFrameUsesDefaultsAndAnEmptyCommand) {
  Handle(":0A00");
  const auto exchanges = Exchanges();
  ASSERT_EQ(exchanges.size(), 1u);
  EXPECT_EQ(exchanges[0].command, "");
  EXPECT_EQ(exchanges[0].timeoutMs, 300);
  EXPECT_EQ(t.bus.SpeedChanges(kCom3), std::vector<std::uint32_t>{115200});
}

TEST_F(PassThroughTest, AnswerIsCutToItsBuffer) {
  sim::SimConfig config = t.sim.Config();
  config.com3.replies["$01X"] = std::string(600, 'a');
  t.sim.SetConfig(config);
  Handle(":0A000003E8$01X");
  // At most 511 characters of the 600 are kept, and the CR comes on top of them, for 512 bytes
  // sent.
  EXPECT_EQ(client.ReadAvailable(), std::string(511, 'a') + "\r");
}

// The device answers only at 9600 bit/s: the answers show each request's speed was set before
// its own exchange.
TEST_F(PassThroughTest, SpeedChangesFromOneRequestToTheNext) {
  sim::SimConfig config = t.sim.Config();
  config.com3.baud = 9600;
  t.sim.SetConfig(config);
  Handle(":06000001F4$01M");
  Handle(":0A000001F4$01M");
  Handle(":06000001F4$01M");
  EXPECT_EQ(t.bus.SpeedChanges(kCom3), (std::vector<std::uint32_t>{9600, 115200, 9600}));
  EXPECT_EQ(Exchanges().size(), 3u);
  // The middle request runs at 115200, which the device does not answer, so it gives "?01". Its
  // exchange is recorded all the same, hence three above.
  EXPECT_EQ(client.ReadAvailable(), "!01DEV\r?01\r!01DEV\r");
}

// While the socket takes nothing, the answer is dropped and not kept for later: after the second
// request the client reads one answer, not two. The client also stays connected.
TEST_F(PassThroughTest, UnwritableClientLosesOnlyThatAnswer) {
  t.sockets.SetWritable(t.state.com3Client.socketHandle, false);
  Handle(":0A000003E8$01M");
  EXPECT_TRUE(t.sockets.Sends().empty());
  t.sockets.SetWritable(t.state.com3Client.socketHandle, true);
  Handle(":0A000003E8$01M");
  EXPECT_EQ(client.ReadAvailable(), "!01DEV\r");
}

// Both ports have a client, as when the exit command ends the whole gateway.
class TwoClientsTest : public PassThroughTest {
 protected:
  test::ClientEnd backplaneClient = t.Connect(t.state.com1Client, kBackplaneTcpPort);
};

class ExitCommandTest : public TwoClientsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ExitCommandTest, ClosesBothClientsAndEndsWithCodeZero) {
  // Taken before the request, because the exit resets both handles to kNoSocket. The order
  // matters: COM1's client is closed first, and the ports below follow the same order.
  const std::vector<SocketHandle> closeOrder = {t.state.com1Client.socketHandle,
                                                t.state.com3Client.socketHandle};
  Handle(std::string(":0A000003E8") + GetParam());
  EXPECT_EQ(t.sockets.Closed(), closeOrder);
  const auto comOf = [](const std::atomic<std::int32_t>& port) {
    return static_cast<ComPort>(port.load());
  };
  EXPECT_EQ(t.bus.Closes(),
            (std::vector<ComPort>{comOf(t.state.backplanePort), comOf(t.state.serialPort)}));
  EXPECT_TRUE(t.app.ExitRequested());
  EXPECT_EQ(t.app.ExitCode(), 0);
  EXPECT_TRUE(backplaneClient.PeerClosed());
  EXPECT_TRUE(client.PeerClosed());
  EXPECT_EQ(t.state.com1Client.socketHandle, kNoSocket);
  EXPECT_EQ(t.state.com3Client.socketHandle, kNoSocket);
  EXPECT_FALSE(t.bus.IsOpen(kCom3));
  // The exit command is neither answered nor passed on to the device.
  EXPECT_TRUE(t.sockets.Sends().empty());
  EXPECT_TRUE(Exchanges().empty());
  EXPECT_EQ(t.bus.SpeedChanges(kCom3), std::vector<std::uint32_t>{115200});  // set even for an exit
}

INSTANTIATE_TEST_SUITE_P(BothForms, ExitCommandTest, ::testing::Values("$AAEX1", "$AAEX3"));

// The exit text must match exactly: another digit, a space before or after, lower case or a
// missing digit makes it an ordinary command. The device answers none of them, so each gives its
// address, and for " $AAEX3" that is "$A", the characters after the space.
TEST_F(TwoClientsTest, TextsThatOnlyLookLikeExitGoToCom3) {
  const std::vector<std::string> commands = {"$AAEX2", "$AAEX1 ", "$aaex1", " $AAEX3", "$AAEX"};
  for (const std::string& command : commands) Handle(":0A000003E8" + command);
  std::vector<std::string> sent;
  for (const test::RecordedExchange& e : Exchanges()) sent.push_back(e.command);
  EXPECT_EQ(sent, commands);
  EXPECT_FALSE(t.app.ExitRequested());
  EXPECT_FALSE(backplaneClient.PeerClosed());
  EXPECT_EQ(client.ReadAvailable(), "?AA\r?AA\r?aa\r?$A\r?AA\r");
}

}  // namespace
}  // namespace vask
