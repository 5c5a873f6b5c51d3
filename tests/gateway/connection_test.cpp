// What a client sees of its connection, over real loopback TCP: the request stream framed into
// lines however it arrives, a quick reconnect, probes for a vanished peer, and replies that
// leave whole to a client that reads slowly or not at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "ports/close_client.h"
#include "reply/reply.h"
#include "tests/gateway/worker_fixture.h"
#include "tests/support/test_platform.h"

namespace vask::test {
namespace {

using testing::StartsWith;

PortRecord& RecordOf(TestGateway& tg, int port) {
  return port == kBackplaneTcpPort ? tg.state.com1Client : tg.state.com3Client;
}

class StreamTest : public WorkerLoopTest {
 protected:
  // Admits a client on port, at tick 5000.
  LoopbackSocket Admitted(int port) {
    tg.clock.SetTick(5000);
    LoopbackSocket client = ConnectAndPass(port);
    EXPECT_EQ(ReadReply(client.Get()), "!011\r");
    NewLogLines(tg);
    return client;
  }
  // Writes each piece once the gateway has taken the one before, then lets it handle what it
  // holds and what is still on its way, one line a pass.
  void Stream(const LoopbackSocket& client, PortRecord& record,
              const std::vector<std::string>& pieces) {
    for (const std::string& piece : pieces) {
      SendText(client.Get(), piece);
      PassWhenReadable(record);
    }
    while (record.active == 1 &&
           (record.requests.HoldsUnhandled() || WaitForReadable(record.socketHandle, 0))) {
      Pass();
    }
  }
};

struct StreamCase {
  const char* what;
  int port;  // 0: both
  std::vector<std::string> pieces;
  std::vector<std::string> served;
  const char* reply;  // what the gateway answered itself
  bool stamped;       // the client counted as active
};

std::vector<std::string> ByteWise(std::string_view text) {
  std::vector<std::string> bytes;
  for (const char c : text) bytes.emplace_back(1, c);
  return bytes;
}

TEST_F(StreamTest, LinesAreFramedAcrossReceivesAndNoTailIsARequestOfItsOwn) {
  const std::string longest(kMaxLineLength, 'x');
  const std::string nul("~01HO3AB\0CD\r", 12);
  const StreamCase cases[] = {
      {"split", 0, {"$01", "M\r"}, {"$01M"}, "", true},
      {"byte-wise", 0, ByteWise("$01M\r"), {"$01M"}, "", true},
      {"pipelined", 0, {"$01M\r$01F\r~01HN3\r"}, {"$01M", "$01F", "~01HN3"}, "", true},
      {"CR LF", 0, {"$01M\r\n$01F\r\n"}, {"$01M", "$01F"}, "", true},
      {"CR LF across writes", 0, {"$01M\r", "\n$01F\r"}, {"$01M", "$01F"}, "", true},
      {"CR alone", 0, {"\r"}, {""}, "", true},
      {"no line end yet", 0, {"$01M"}, {}, "", false},
      {"LF on 10000", kBackplaneTcpPort, {"$01M\n$01F\n"}, {"$01M", "$01F"}, "", true},
      {"LF on 10003", kSerialTcpPort, {":0A00\n$01M\r"}, {":0A00\n$01M"}, "", true},
      {"127 characters", 0, {longest + "\r"}, {longest}, "", true},
      {"128 characters", 0, {longest + "x\r"}, {}, "?015018\r", true},
      {"over-long across writes: its tail would rename slot 5",
       0,
       {"~01HO3" + std::string(1018, 'A'), "~01HO5PWNED\r"},
       {},
       "?015018\r",
       true},
      {"over-long across writes: its tail would quit",
       0,
       {"$01" + std::string(1021, 'x'), "q\r"},
       {},
       "?015018\r",
       true},
      {"over-long, then a line",
       0,
       {std::string(300, 'x') + "\r$01M\r"},
       {"$01M"},
       "?015018\r",
       true},
      {"NUL on 10000", kBackplaneTcpPort, {nul}, {}, "?015018\r", true},
      {"NUL on 10003", kSerialTcpPort, {nul}, {nul.substr(0, 11)}, "", true},
      {"STX, ETX and TAB on 10000",
       kBackplaneTcpPort,
       {":0A00000064\x02$01\tM\x03\r"},
       {},
       "?015018\r",
       true},
      {"STX, ETX and TAB on 10003",
       kSerialTcpPort,
       {":0A00000064\x02$01\tM\x03\r"},
       {":0A00000064\x02$01\tM\x03"},
       "",
       true},
      {"bytes 0x7F and above", 0, {"$01\x7F\xC5\r"}, {"$01\x7F\xC5"}, "", true},
  };
  for (const int port : {kBackplaneTcpPort, kSerialTcpPort}) {
    for (const StreamCase& c : cases) {
      if (c.port != 0 && c.port != port) continue;
      SCOPED_TRACE(std::string(c.what) + " on port " + std::to_string(port));
      PortRecord& record = RecordOf(tg, port);
      const LoopbackSocket client = Admitted(port);
      tg.clock.SetTick(7000);
      services.lines.clear();
      Stream(client, record, c.pieces);

      std::vector<ServedLine> expected;
      for (const std::string& line : c.served) expected.push_back({port, line});
      EXPECT_EQ(services.lines, expected);
      EXPECT_EQ(c.reply[0] == '\0' ? "" : ReadReply(client.Get()), c.reply);
      EXPECT_FALSE(WaitForReadable(client.Get(), 0)) << "a second answer";
      EXPECT_EQ(tg.state.lastActivityTick[ServiceOfTcpPort(port)->stateIndex],
                c.stamped ? 7000u : 5000u);
      EXPECT_FALSE(tg.app.ExitRequested());
      CloseClient(tg.gateway, CloseForm::kClient, record, CloseReason::kShutdown);
    }
  }
}

// Lines that arrive together are handled in order, one a pass, and the client is not read
// from while it holds one.
TEST_F(StreamTest, PipelinedLinesAreHandledOneAPass) {
  const LoopbackSocket client = Admitted(kBackplaneTcpPort);
  SendText(client.Get(), "$01M\r$01F\r");
  PassWhenReadable(tg.state.com1Client);
  EXPECT_EQ(services.lines, (std::vector<ServedLine>{{kBackplaneTcpPort, "$01M"}}));
  SendText(client.Get(), "$01O\r");
  Pass();
  EXPECT_EQ(services.lines.size(), 2u);
  EXPECT_EQ(services.lines.back().line, "$01F");
  Pass();
  EXPECT_EQ(services.lines.back().line, "$01O");
}

struct ReconnectCase {
  const char* what;
  const char* oldSends;
  bool handledFirst;  // a pass takes what the old client sent before it leaves
  enum { kCloses, kResets, kStays } leaves;
  bool newcomerAdmitted;
};

// A connection reset by its peer: SO_LINGER with no time.
void Reset(LoopbackSocket& client) {
  ResetOnClose(client.Get());
  client.Reset();
}

TEST_F(StreamTest, QuickReconnectTakesThePortOfAClientThatHasLeft) {
  const ReconnectCase cases[] = {
      {"closed after its answer", "$01M\r", true, ReconnectCase::kCloses, true},
      {"reset", "", false, ReconnectCase::kResets, true},
      {"closed inside a line", "$01", true, ReconnectCase::kCloses, true},
      {"closed with a request not read yet", "$01M\r", false, ReconnectCase::kCloses, false},
      {"still there", "", false, ReconnectCase::kStays, false},
  };
  for (const int port : {kBackplaneTcpPort, kSerialTcpPort}) {
    for (const ReconnectCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " on port " + std::to_string(port));
      PortRecord& record = RecordOf(tg, port);
      LoopbackSocket old = Admitted(port);
      const SocketHandle oldSocket = record.socketHandle;
      if (c.oldSends[0] != '\0') SendText(old.Get(), c.oldSends);
      if (c.handledFirst) PassWhenReadable(record);
      services.lines.clear();
      if (c.leaves == ReconnectCase::kCloses) old.Reset();
      if (c.leaves == ReconnectCase::kResets) Reset(old);

      LoopbackSocket newcomer = ConnectAndPass(port);
      const std::string com = port == kBackplaneTcpPort ? "COM1" : "COM3";
      if (!c.newcomerAdmitted) {
        std::string refusal;
        EXPECT_TRUE(WaitForPeerClose(newcomer.Get(), &refusal));
        EXPECT_EQ(refusal, "!01F\r");
        EXPECT_EQ(record.socketHandle, oldSocket);
        if (c.leaves == ReconnectCase::kCloses) {
          // Served by the receive step of that pass, and closed by the next.
          EXPECT_EQ(services.lines, (std::vector<ServedLine>{{port, "$01M"}}));
          PassWhenReadable(record);
        }
        EXPECT_EQ(record.active, c.leaves == ReconnectCase::kStays ? 1 : 0);
        CloseClient(tg.gateway, CloseForm::kClient, record, CloseReason::kShutdown);
        NewLogLines(tg);
        continue;
      }
      EXPECT_EQ(ReadReply(newcomer.Get()), "!011\r");
      const std::vector<std::string> log = NewLogLines(tg);
      ASSERT_EQ(log.size(), 3u);
      EXPECT_EQ(log[0],
                "[12:00:00] Socket " + std::to_string(oldSocket) + " and " + com + " closed.");
      EXPECT_EQ(log[1], "[12:00:00] " + com + " is opened successfully");
      EXPECT_THAT(log[2], StartsWith("...Server " + std::to_string(port) + " accept IP 127.0.0.1"));
      // The old client's unfinished line is gone with it.
      SendText(newcomer.Get(), "M\r");
      PassWhenReadable(record);
      EXPECT_EQ(services.lines, (std::vector<ServedLine>{{port, "M"}}));
      CloseClient(tg.gateway, CloseForm::kClient, record, CloseReason::kShutdown);
    }
  }
}

// A peer that vanishes without closing fails its socket within about 90 s, instead of holding
// its port until the gateway restarts.
TEST_F(StreamTest, AdmittedClientsAreProbedForAVanishedPeer) {
  for (const int port : {kBackplaneTcpPort, kSerialTcpPort}) {
    SCOPED_TRACE(port);
    const LoopbackSocket client = Admitted(port);
    const std::optional<KeepAliveValues> values = KeepAliveOf(RecordOf(tg, port).socketHandle);
    if (!values) GTEST_SKIP() << "this system's keepalive times cannot be read back";
    EXPECT_EQ(*values, (KeepAliveValues{1, 60, 10, 3, 90000}));
  }
}

// Every request is answered with 400 bytes, numbered: "!" and the number in three digits.
std::string NumberedReply(std::size_t number) {
  std::array<char, 8> prefix{};
  std::snprintf(prefix.data(), prefix.size(), "!%03zu", number);
  return prefix.data() + std::string(396, 'x');
}

// A client whose socket takes little: a small receive buffer (set before the connection, so
// that the window is small), and the gateway's end sends into a small buffer.
class SlowReaderTest : public StreamTest {
 protected:
  void SetUp() override {
    StreamTest::SetUp();
    services.onLine = [this](PortRecord& record) {
      SendReply(tg.sockets, record, NumberedReply(services.lines.size()));
    };
  }
  LoopbackSocket SmallWindowClient() {
    constexpr int kSmall = 2048;
    LoopbackSocket client = ConnectLoopback(kSerialTcpPort + Offset(), kSmall);
    EXPECT_TRUE(WaitForReadable(ListenerSocket(kSerialTcpPort)));
    Pass();
    EXPECT_EQ(ReadReply(client.Get()), "!011\r");
    SetSendBuffer(tg.state.com3Client.socketHandle, kSmall);
    return client;
  }
  // The replies received, each of which must be whole; their numbers rise.
  static std::vector<std::size_t> WholeReplies(const std::string& received) {
    std::vector<std::size_t> numbers;
    std::size_t begin = 0;
    for (std::size_t end; (end = received.find('\r', begin)) != std::string::npos;
         begin = end + 1) {
      const std::string line = received.substr(begin, end - begin);
      const std::size_t number = std::stoul(line.substr(1, 3));
      EXPECT_EQ(line, NumberedReply(number)) << "a torn reply after " << numbers.size();
      if (!numbers.empty()) {
        EXPECT_GT(number, numbers.back());
      }
      numbers.push_back(number);
    }
    EXPECT_EQ(begin, received.size()) << "a reply without its end";
    return numbers;
  }
  bool SomeReplyWentInPart() const {
    for (const std::string& sent : tg.sockets.Sends()) {
      if (sent.size() != NumberedReply(0).size() + 1 && sent != "!011\r") return true;
    }
    return false;
  }
};

TEST_F(SlowReaderTest, AReplyLeavesWholeBeforeAnythingElseGoesToItsClient) {
  const LoopbackSocket client = SmallWindowClient();
  // A reply goes in part only when the socket's room ends inside it, which the timing of a
  // loaded machine can miss for a whole batch: batches follow until one did.
  constexpr std::size_t kBatch = 200;
  constexpr int kMaxBatches = 5;
  std::string batch;
  for (std::size_t i = 0; i < kBatch; ++i) batch += ":0A0000012C$01M\r";

  std::string received;
  std::array<char, 100> chunk{};
  const auto receiveNow = [&] {
    return WaitForReadable(client.Get(), 0) ? RawReceive(client.Get(), chunk) : -1;
  };
  std::size_t asked = 0;
  for (int b = 0; b < kMaxBatches && (b == 0 || !SomeReplyWentInPart()); ++b) {
    SendText(client.Get(), batch);
    asked += kBatch;
    for (int pass = 0; pass < 100000; ++pass) {
      Pass();
      const long n = receiveNow();
      if (n > 0) received.append(chunk.data(), static_cast<std::size_t>(n));
      const bool done = services.lines.size() == asked && tg.state.com3Client.unsent.Empty();
      if (done && n <= 0) break;
    }
  }
  for (long n; (n = receiveNow()) > 0;) {
    received.append(chunk.data(), static_cast<std::size_t>(n));
  }
  EXPECT_EQ(services.lines.size(), asked);
  const std::vector<std::size_t> numbers = WholeReplies(received);
  EXPECT_FALSE(numbers.empty());
  EXPECT_TRUE(SomeReplyWentInPart()) << "the socket always took whole replies: nothing was tried";
}

// A client that sends and never reads fills its socket; its lines then wait (or their answers
// find no room and count for nothing), and the quiet time that follows ends it, where every
// dropped answer used to count as activity.
TEST_F(SlowReaderTest, AClientThatNeverReadsEndsByTheIdleLimit) {
  const LoopbackSocket client = SmallWindowClient();
  const SocketHandle socket = tg.state.com3Client.socketHandle;
  const std::string request = ":0A0000012C$01M\r";
  int seconds = 0;
  for (; seconds < 300 && tg.state.com3Client.active == 1; ++seconds) {
    RawSend(client.Get(), request, false);
    Pass();
    tg.clock.Advance(1000);
  }
  EXPECT_EQ(tg.state.com3Client.active, 0);
  EXPECT_LT(seconds, 300);
  EXPECT_THAT(NewLogLines(tg),
              testing::Contains("[12:00:00] Socket " + std::to_string(socket) +
                                ",COM3 closed.Client no operation over 30 seconds."));
}

}  // namespace
}  // namespace vask::test
