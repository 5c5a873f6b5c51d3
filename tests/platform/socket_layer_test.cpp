#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/socket_layer.h"
#include "tests/support/test_platform.h"

namespace vask {
namespace {

using test::RawReceive;
using test::RawSend;

struct Pair {
  Pair() : Pair(test::MakeSocketPair()) {}
  explicit Pair(test::SocketEnds ends)
      : served(std::move(ends.served)), peer(std::move(ends.peer)) {}
  void PeerWrites(std::string_view bytes) const {
    ASSERT_EQ(RawSend(peer.Get(), bytes), static_cast<long>(bytes.size()));
  }
  // Sends to the peer, which reads nothing, until its socket takes no more.
  void FillTowardsPeer() const {
    const std::array<char, 4096> filler{};
    while (RawSend(served.Get(), {filler.data(), filler.size()}, false) > 0) {
    }
  }
  test::TestSocket served;
  test::TestSocket peer;
};

// The polls right after a wait may be answered by what the wait found; they must still say
// what a poll of their own would.
TEST(SystemSocketLayer, PollAfterAWaitAnswersAsItsOwnPollWould) {
  SystemSocketLayer sockets;
  Pair quiet;
  Pair talking;
  talking.PeerWrites("x\r");
  const std::array<SocketHandle, 2> watched{quiet.served.Get(), talking.served.Get()};

  sockets.WaitReady(watched, {}, 1000);
  EXPECT_EQ(sockets.PollReadable(quiet.served.Get()), 0);
  EXPECT_EQ(sockets.PollReadable(talking.served.Get()), 1);

  // Read empty: the wait's "readable" is used up and a poll says what is true now.
  sockets.WaitReady(watched, {}, 1000);
  std::array<char, 8> buffer{};
  EXPECT_EQ(sockets.Receive(talking.served.Get(), buffer), 2);
  EXPECT_EQ(sockets.PollReadable(talking.served.Get()), 0);
}

// A closed socket's number may come back as another socket: nothing of the old one holds.
TEST(SystemSocketLayer, AClosedSocketsNumberTakesNothingOfItsAnswer) {
  SystemSocketLayer sockets;
  Pair quiet;
  const std::array<SocketHandle, 1> watched{quiet.served.Get()};
  quiet.PeerWrites("y\r");
  sockets.WaitReady(watched, {}, 1000);
  const SocketHandle number = quiet.served.Get();
  sockets.Close(quiet.served.Release());
  Pair reused;  // on POSIX it takes the lowest free number, the one just closed
  if (reused.served.Get() != number) GTEST_SKIP() << "the system gave the number to no new socket";
  EXPECT_EQ(sockets.PollReadable(reused.served.Get()), 0);
}

// A waiting thread keeps its sockets registered from one wait to the next: a socket that took
// a closed one's number is still watched.
TEST(SystemSocketLayer, EachWaitWatchesExactlyTheSocketsItIsGiven) {
  SystemSocketLayer sockets;
  Pair first;
  Pair other;
  const std::array<SocketHandle, 2> both{first.served.Get(), other.served.Get()};
  sockets.WaitReady(both, {}, 0);
  const SocketHandle number = first.served.Get();
  sockets.Close(first.served.Release());
  Pair reused;
  if (reused.served.Get() != number) GTEST_SKIP() << "the system gave the number to no new socket";
  reused.PeerWrites("x\r");
  const std::array<SocketHandle, 1> watched{reused.served.Get()};
  sockets.WaitReady(watched, {}, 5000);  // on the same thread, with the same set
  EXPECT_EQ(sockets.PollReadable(reused.served.Get()), 1);
}

// Beyond the threads with a wait set of their own, a wait still finds what is readable.
TEST(SystemSocketLayer, EveryOneOfManyThreadsFindsItsSocketReadable) {
  SystemSocketLayer sockets;
  std::array<Pair, 8> pairs;
  std::array<std::future<int>, 8> found;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    found[i] = std::async(std::launch::async, [&sockets, &pair = pairs[i]] {
      const std::array<SocketHandle, 1> watched{pair.served.Get()};
      sockets.WaitReady(watched, {}, 600000);
      return sockets.PollReadable(pair.served.Get());
    });
  }
  for (const Pair& pair : pairs) pair.PeerWrites("w\r");
  std::array<std::future_status, 8> statuses{};
  for (std::size_t i = 0; i < found.size(); ++i) {
    statuses[i] = found[i].wait_for(std::chrono::seconds(10));
  }
  sockets.Wake();  // waits that failed above still end
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(statuses[i], std::future_status::ready);
    EXPECT_EQ(found[i].get(), 1);
  }
}

// The worker's stop request wakes its pause, which may otherwise last a second.
TEST(SystemSocketLayer, WakeEndsAWaitFromAnotherThread) {
  SystemSocketLayer sockets;
  Pair quiet;
  const std::array<SocketHandle, 1> watched{quiet.served.Get()};
  std::future<void> waited =
      std::async(std::launch::async, [&] { sockets.WaitReady(watched, {}, 600000); });
  sockets.Wake();  // before or during the wait: either way it ends
  EXPECT_EQ(waited.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  sockets.Wake();  // a test that failed above still ends
}

// The two workers wait on one layer: a stop's wake ends every wait, and every later one too,
// until the next start.
TEST(SystemSocketLayer, AWakeEndsTheWaitsOfEveryThreadUntilTheNextStart) {
  SystemSocketLayer sockets;
  const auto wait = [&] {
    return std::async(std::launch::async, [&] { sockets.WaitReady({}, {}, 600000); });
  };
  std::array<std::future<void>, 2> waits{wait(), wait()};
  sockets.Wake();
  for (const std::future<void>& waited : waits) {
    EXPECT_EQ(waited.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  }
  const std::future<void> later = wait();
  EXPECT_EQ(later.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(sockets.Startup());
  for (int i = 0; i < 3; ++i) sockets.Wake();  // a test that failed above still ends
}

// A reply is sent whole or kept: the count tells what went, and a full socket is no failure.
TEST(SystemSocketLayer, SendNowTellsAFullSocketFromAFailedOne) {
  SystemSocketLayer sockets;
  Pair pair;
  pair.FillTowardsPeer();
  EXPECT_EQ(sockets.SendNow(pair.served.Get(), std::string_view("!01\r")), 0);
  pair.peer.Reset();
  EXPECT_LT(sockets.SendNow(pair.served.Get(), std::string_view("!01\r")), 0);
}

// A socket waiting for room to send the rest of a reply wakes the pause once the peer reads.
TEST(SystemSocketLayer, WaitEndsWhenAFullSocketTakesBytesAgain) {
  SystemSocketLayer sockets;
  Pair pair;
  pair.FillTowardsPeer();
  const std::array<SocketHandle, 1> waiting{pair.served.Get()};
  std::future<void> waited =
      std::async(std::launch::async, [&] { sockets.WaitReady({}, waiting, 600000); });
  std::array<char, 65536> drained{};
  while (RawReceive(pair.peer.Get(), drained, false) > 0) {
  }
  EXPECT_EQ(waited.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  sockets.Wake();  // a test that failed above still ends
}

// Every admitted client is probed: the system must take the whole set of keepalive values.
TEST(SystemSocketLayer, KeepAliveValuesAreTaken) {
  SystemSocketLayer sockets;
  const Pair pair(test::MakeTcpPair());
  const Result<void> probed =
      sockets.EnableKeepAlive(pair.served.Get(), std::chrono::seconds(10), std::chrono::seconds(2),
                              3, std::chrono::milliseconds(20500));
  EXPECT_TRUE(probed) << probed.Error();
}

// The host's own addresses are looked up by name at start-up and compared in host order;
// dotted names need no lookup service, so they show the order on any machine.
TEST(SystemSocketLayer, ResolveIPv4AnswersInHostOrder) {
  SystemSocketLayer sockets;
  ASSERT_TRUE(sockets.Startup());
  EXPECT_EQ(sockets.ResolveIPv4("127.0.0.1"), std::vector<std::uint32_t>{0x7F000001});
  EXPECT_EQ(sockets.ResolveIPv4("10.1.2.3"), std::vector<std::uint32_t>{0x0A010203});
}

// Admission takes a port from a client that has left, and only then: what it sent is not read.
TEST(SystemSocketLayer, PeerHungUpOnlyAtTheEndOfItsStreamOrAFailure) {
  struct Case {
    const char* what;
    bool peerWrites;   // a request the gateway has not read yet
    bool replyUnread;  // a reply the peer has not read
    bool peerCloses;
    bool hungUp;
  };
  const Case cases[] = {
      {"quiet and there", false, false, false, false},
      {"a request unread", true, false, false, false},
      {"closed after a request still unread", true, false, true, false},
      {"closed", false, false, true, true},
      {"closed with a reply unread: the connection is reset", false, true, true, true},
  };
  for (const Case& c : cases) {
    SystemSocketLayer sockets;
    Pair pair;
    if (c.peerWrites) pair.PeerWrites("$01M\r");
    if (c.replyUnread) {
      ASSERT_EQ(RawSend(pair.served.Get(), "!01\r"), 4);
    }
    if (c.peerCloses) pair.peer.Reset();
    EXPECT_EQ(sockets.PeerHungUp(pair.served.Get()), c.hungUp) << c.what;
    if (c.peerWrites) {
      std::array<char, 8> buffer{};
      EXPECT_EQ(sockets.Receive(pair.served.Get(), buffer), 5) << c.what << ": the request stays";
    }
  }
}

// A client whose request was just received: its next bytes may be received at once.
void ReceiveARequest(SystemSocketLayer& sockets, const Pair& client) {
  client.PeerWrites("$01M\r");
  const std::array<SocketHandle, 1> watched{client.served.Get()};
  sockets.WaitReady(watched, {}, 10000);
  std::array<char, 16> buffer{};
  ASSERT_EQ(sockets.Receive(client.served.Get(), buffer), 5);
}

// Waits, as the worker does, until a poll finds s readable: false when ten seconds pass first.
bool FoundReadable(SystemSocketLayer& sockets, std::span<const SocketHandle> watched,
                   SocketHandle s) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    sockets.WaitReady(watched, {}, 1000);
    if (sockets.PollReadable(s) == 1) return true;
  }
  return false;
}

// A streaming client's bytes reach the receives whole and in order, in as many pieces as
// their buffers take.
TEST(SystemSocketLayer, AStreamingClientsBytesArriveWholeAndInOrder) {
  SystemSocketLayer sockets;
  Pair client;
  ReceiveARequest(sockets, client);
  std::string sent;
  for (int i = 0; i < 60; ++i) sent += ":0A" + std::to_string(1000 + i) + "$01M\r";
  client.PeerWrites(sent);
  const std::array<SocketHandle, 1> watched{client.served.Get()};
  std::string received;
  std::array<char, 100> buffer{};
  while (received.size() < sent.size()) {
    ASSERT_TRUE(FoundReadable(sockets, watched, client.served.Get())) << received.size();
    const long count = sockets.Receive(client.served.Get(), buffer);
    ASSERT_GT(count, 0);
    received.append(buffer.data(), static_cast<std::size_t>(count));
  }
  EXPECT_EQ(received, sent);
  EXPECT_EQ(sockets.PollReadable(client.served.Get()), 0);
}

// The end of a streaming client's stream is found as the end, not as a failure or as bytes.
TEST(SystemSocketLayer, AStreamingClientThatClosesIsFoundHungUp) {
  SystemSocketLayer sockets;
  Pair client;
  ReceiveARequest(sockets, client);
  client.peer.Reset();
  const std::array<SocketHandle, 1> watched{client.served.Get()};
  ASSERT_TRUE(FoundReadable(sockets, watched, client.served.Get()));
  EXPECT_TRUE(sockets.PeerHungUp(client.served.Get()));
  std::array<char, 8> buffer{};
  EXPECT_EQ(sockets.Receive(client.served.Get(), buffer), 0);
}

// While a client streams, another socket (a listener's new connection) and a stop are still
// noticed, though the client says nothing more.
TEST(SystemSocketLayer, AStreamingClientHidesNeitherOtherSocketsNorAWake) {
  SystemSocketLayer sockets;
  Pair client;
  Pair other;
  const std::array<SocketHandle, 2> watched{other.served.Get(), client.served.Get()};
  ReceiveARequest(sockets, client);
  other.PeerWrites("x\r");
  EXPECT_TRUE(FoundReadable(sockets, watched, other.served.Get()));

  ReceiveARequest(sockets, client);
  std::future<void> waited =
      std::async(std::launch::async, [&] { sockets.WaitReady(watched, {}, 600000); });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  sockets.Wake();
  EXPECT_EQ(waited.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// What a wait found for a streaming client belongs to its socket: closed, it is not a later
// socket's that took its number.
TEST(SystemSocketLayer, AClosedStreamingClientsBytesAreNotAReusedNumbers) {
  SystemSocketLayer sockets;
  Pair client;
  ReceiveARequest(sockets, client);
  client.PeerWrites("$02M\r");
  const std::array<SocketHandle, 1> watched{client.served.Get()};
  ASSERT_TRUE(FoundReadable(sockets, watched, client.served.Get()));
  const SocketHandle number = client.served.Get();
  sockets.Close(client.served.Release());
  Pair reused;
  if (reused.served.Get() != number) GTEST_SKIP() << "the system gave the number to no new socket";
  EXPECT_EQ(sockets.PollReadable(reused.served.Get()), 0);
  EXPECT_FALSE(sockets.PeerHungUp(reused.served.Get()));
}

// A client's next bytes are received at once only while it streams and no full wait is due;
// otherwise the receive says so and leaves the bytes for the pass.
TEST(SystemSocketLayer, AStreamingReceiveGivesBytesOnlyWhileNoFullWaitIsDue) {
  if (!test::LayerReceivesStreaming()) GTEST_SKIP() << "every request has its pass here";
  struct Case {
    const char* what;
    bool receivedBefore;  // the thread received the client's last request
    bool woken;
    int waitedMs;  // after the full wait that found the last request
    bool peerWrites;
    bool peerCloses;
    long expected;
  };
  constexpr long kNotSoon = SocketLayer::kNotSoon;
  const Case cases[] = {
      {"streaming", true, false, 0, true, false, 5},
      {"streaming, the end of its stream", true, false, 0, false, true, 0},
      {"nothing received from it before", false, false, 0, true, false, kNotSoon},
      {"a stop is asked", true, true, 0, true, false, kNotSoon},
      {"a full wait is due", true, false, 30, true, false, kNotSoon},
      {"quiet", true, false, 0, false, false, kNotSoon},
  };
  for (const Case& c : cases) {
    SystemSocketLayer sockets;
    Pair client;
    if (c.receivedBefore) {
      ReceiveARequest(sockets, client);
    } else {
      const std::array<SocketHandle, 1> watched{client.served.Get()};
      sockets.WaitReady(watched, {}, 0);
    }
    if (c.woken) sockets.Wake();
    if (c.waitedMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(c.waitedMs));
    if (c.peerWrites) client.PeerWrites("$02M\r");
    if (c.peerCloses) client.peer.Reset();
    std::array<char, 16> buffer{};
    EXPECT_EQ(sockets.ReceiveStreaming(client.served.Get(), buffer), c.expected) << c.what;
    if (c.expected == kNotSoon && c.peerWrites) {
      EXPECT_EQ(sockets.Receive(client.served.Get(), buffer), 5) << c.what << ": the bytes stay";
    }
  }
}

// A streaming client that goes quiet hands the thread back within the bound, and the wait that
// follows watches every socket again.
TEST(SystemSocketLayer, AQuietStreamingClientIsFollowedByAFullWait) {
  SystemSocketLayer sockets;
  Pair client;
  Pair other;
  const std::array<SocketHandle, 2> watched{other.served.Get(), client.served.Get()};
  client.PeerWrites("$01M\r");
  ASSERT_TRUE(FoundReadable(sockets, watched, client.served.Get()));
  std::array<char, 16> buffer{};
  ASSERT_EQ(sockets.Receive(client.served.Get(), buffer), 5);
  EXPECT_EQ(sockets.ReceiveStreaming(client.served.Get(), buffer), SocketLayer::kNotSoon);
  other.PeerWrites("x\r");
  sockets.WaitReady(watched, {}, 10000);
  EXPECT_EQ(sockets.PollReadable(other.served.Get()), 1);
}

}  // namespace
}  // namespace vask
