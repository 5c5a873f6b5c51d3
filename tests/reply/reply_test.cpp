#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "reply/reply.h"
#include "tests/support/test_gateway.h"
#include "tests/support/test_platform.h"

namespace vask {
namespace {

struct ErrorCase {
  std::int32_t code;
  const char* wire;
};

class ReplyTest : public ::testing::Test {
 protected:
  test::TestGateway t;
  PortRecord record;
  test::ClientEnd client = t.Connect(record, kBackplaneTcpPort);
};

TEST_F(ReplyTest, ErrorCodesHaveAtLeastThreeDigits) {
  for (const ErrorCase c : {ErrorCase{5, "?01005\r"},
                            {113, "?01113\r"},
                            {5015, "?015015\r"},
                            {100, "?01100\r"},
                            {5008, "?015008\r"}}) {
    SendError(t.sockets, record, c.code);
    EXPECT_EQ(client.ReadAvailable(), c.wire) << c.code;
  }
}

TEST_F(ReplyTest, TextLeavesWithOneCrInOneSend) {
  SendReply(t.sockets, record, "");
  SendReply(t.sockets, record, "!011");
  SendReply(t.sockets, record, "!011");
  EXPECT_EQ(t.sockets.Sends(), (std::vector<std::string>{"\r", "!011\r", "!011\r"}));
  EXPECT_EQ(client.ReadAvailable(), "\r!011\r!011\r");
}

TEST_F(ReplyTest, UnwritableSocketGetsNothingAndTheNextReplyGoesOut) {
  t.sockets.SetWritable(record.socketHandle, false);
  SendReply(t.sockets, record, "!01");
  EXPECT_TRUE(t.sockets.Sends().empty());
  t.sockets.SetWritable(record.socketHandle, true);
  SendReply(t.sockets, record, "!010");
  EXPECT_EQ(client.ReadAvailable(), "!010\r");
}

// A client that reads nothing fills its socket; a reply then must neither wait nor go out.
TEST_F(ReplyTest, FullSocketDropsTheReplyAtOnce) {
  // Full when a send right after a pause takes nothing: Wine hands bytes on to the system's
  // socket a little later, which may then take more.
  const std::string filler(4096, 'x');
  for (bool took = true; took;) {
    took = false;
    while (test::RawSend(record.socketHandle, filler, false) > 0) took = true;
    if (took) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  SendReply(t.sockets, record, "!01");  // a blocking send would hang the test here
  EXPECT_TRUE(t.sockets.Sends().empty());
  EXPECT_EQ(client.ReadAvailable().find('!'), std::string::npos);  // only the filler came
  SendReply(t.sockets, record, "!010");
  EXPECT_EQ(client.ReadAvailable(), "!010\r");
}

// Callers end what they relay before a line end; a reply that still holds one is their fault.
TEST_F(ReplyTest, LineEndInsideAReplyStopsADebugBuild) {
#ifdef NDEBUG
  GTEST_SKIP() << "the assertion is compiled out of this build (NDEBUG): no line end stops it";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(SendReply(t.sockets, record, "!01AB\n"), "");
  EXPECT_DEATH(SendReply(t.sockets, record, "!01\rAB"), "");
}

TEST_F(ReplyTest, SendToAGonePeerFailsWithEpipeAndRaisesNoSigpipe) {
  if (!test::LocalSocketPairs()) {
    GTEST_SKIP() << "the client end is TCP here: a send to it may go out once before the "
                    "peer's reset, and the system has no SIGPIPE to raise";
  }
  client.fd.Reset();
  EXPECT_FALSE(test::RaisesBrokenPipe([&] {
    errno = 0;
    EXPECT_EQ(t.sockets.Send(record.socketHandle, std::string_view("!01\r")), -1);
    EXPECT_EQ(errno, EPIPE);
    SendReply(t.sockets, record, "!01");
  }));
}

}  // namespace
}  // namespace vask
