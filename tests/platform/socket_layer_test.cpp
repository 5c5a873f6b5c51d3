#include <gtest/gtest.h>
#include <sys/socket.h>

#include <array>
#include <chrono>
#include <future>
#include <string_view>

#include "platform/socket_layer.h"
#include "platform/unique_fd.h"

namespace vask {
namespace {

struct Pair {
  Pair() {
    std::array<int, 2> ends{};
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()), 0);
    served.Reset(ends[0]);
    peer.Reset(ends[1]);
  }
  void PeerWrites(std::string_view bytes) const {
    ASSERT_EQ(::send(peer.Get(), bytes.data(), bytes.size(), 0), static_cast<long>(bytes.size()));
  }
  // Sends to the peer, which reads nothing, until its socket takes no more.
  void FillTowardsPeer() const {
    const std::array<char, 4096> filler{};
    while (::send(served.Get(), filler.data(), filler.size(), MSG_DONTWAIT) > 0) {
    }
  }
  UniqueFd served;
  UniqueFd peer;
};

// The polls right after a wait may be answered by what the wait found; they must still say
// what a poll of their own would.
TEST(PosixSocketLayer, PollAfterAWaitAnswersAsItsOwnPollWould) {
  PosixSocketLayer sockets;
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

  // A closed socket's number may come back as another socket: nothing of the old one holds.
  quiet.PeerWrites("y\r");
  sockets.WaitReady(watched, {}, 1000);
  const int number = quiet.served.Get();
  sockets.Close(quiet.served.Release());
  Pair reused;  // takes the lowest free number, the one just closed
  ASSERT_EQ(reused.served.Get(), number);
  EXPECT_EQ(sockets.PollReadable(reused.served.Get()), 0);
}

// The worker's stop request wakes its pause, which may otherwise last a second.
TEST(PosixSocketLayer, WakeEndsAWaitFromAnotherThread) {
  PosixSocketLayer sockets;
  Pair quiet;
  const std::array<SocketHandle, 1> watched{quiet.served.Get()};
  std::future<void> waited =
      std::async(std::launch::async, [&] { sockets.WaitReady(watched, {}, 600000); });
  sockets.Wake();  // before or during the wait: either way it ends
  EXPECT_EQ(waited.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  sockets.Wake();  // a test that failed above still ends
}

// A reply is sent whole or kept: the count tells what went, and a full socket is no failure.
TEST(PosixSocketLayer, SendNowTellsAFullSocketFromAFailedOne) {
  PosixSocketLayer sockets;
  Pair pair;
  pair.FillTowardsPeer();
  EXPECT_EQ(sockets.SendNow(pair.served.Get(), std::string_view("!01\r")), 0);
  pair.peer.Reset();
  EXPECT_LT(sockets.SendNow(pair.served.Get(), std::string_view("!01\r")), 0);
}

// A socket waiting for room to send the rest of a reply wakes the pause once the peer reads.
TEST(PosixSocketLayer, WaitEndsWhenAFullSocketTakesBytesAgain) {
  PosixSocketLayer sockets;
  Pair pair;
  pair.FillTowardsPeer();
  const std::array<SocketHandle, 1> waiting{pair.served.Get()};
  std::future<void> waited =
      std::async(std::launch::async, [&] { sockets.WaitReady({}, waiting, 600000); });
  std::array<char, 65536> drained{};
  while (::recv(pair.peer.Get(), drained.data(), drained.size(), MSG_DONTWAIT) > 0) {
  }
  EXPECT_EQ(waited.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  sockets.Wake();  // a test that failed above still ends
}

// Admission takes a port from a client that has left, and only then: what it sent is not read.
TEST(PosixSocketLayer, PeerHungUpOnlyAtTheEndOfItsStreamOrAFailure) {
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
    PosixSocketLayer sockets;
    Pair pair;
    if (c.peerWrites) pair.PeerWrites("$01M\r");
    if (c.replyUnread) {
      ASSERT_EQ(::send(pair.served.Get(), "!01\r", 4, 0), 4);
    }
    if (c.peerCloses) pair.peer.Reset();
    EXPECT_EQ(sockets.PeerHungUp(pair.served.Get()), c.hungUp) << c.what;
    if (c.peerWrites) {
      std::array<char, 8> buffer{};
      EXPECT_EQ(sockets.Receive(pair.served.Get(), buffer), 5) << c.what << ": the request stays";
    }
  }
}

}  // namespace
}  // namespace vask
