#pragma once
// The socket calls the gateway makes, behind one interface: the system's sockets in the program
// (POSIX sockets, or Winsock on Windows), and doubles in tests (a socket that is never
// writable, a bind that fails).
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ipv4.h"
#include "platform/result.h"

namespace vask {

// A descriptor on POSIX, a 64-bit SOCKET on Windows: wide enough for either; only each
// platform's socket file turns it back into the system's type. -1 (INVALID_SOCKET): none.
using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

struct AcceptedPeer {
  SocketHandle socket = kNoSocket;
  std::string address;     // dotted-decimal IPv4
  std::uint16_t port = 0;  // host byte order
};

class SocketLayer {
 public:
  virtual ~SocketLayer() = default;

  // The network's start-up, which the system's layer may refuse for a while (Winsock after
  // boot); releasing lets go of nothing the layer's own lifetime does not own.
  virtual Result<void> Startup() { return {}; }
  virtual void Cleanup() {}

  // A failure carries the system's errno and its text.
  virtual Result<SocketHandle> CreateStreamSocket() = 0;  // an IPv4 stream socket
  virtual Result<void> Bind(SocketHandle s, std::uint32_t ipv4HostOrder, std::uint16_t port) = 0;
  virtual Result<void> Listen(SocketHandle s, int backlog) = 0;
  virtual Result<AcceptedPeer> Accept(SocketHandle listener) = 0;
  virtual void Close(SocketHandle s) = 0;

  // Zero-time poll: positive ready, 0 not now, negative failed.
  virtual int PollReadable(SocketHandle s) = 0;
  // Waits at most timeoutMs for any of the readable sockets to become readable, any of the
  // writable ones to take bytes (either to fail), or for a Wake. What it finds of the readable
  // ones may answer the zero-time polls that follow at once (SystemSocketLayer on POSIX).
  virtual void WaitReady(std::span<const SocketHandle> readable,
                         std::span<const SocketHandle> writable, int timeoutMs) = 0;
  // From any thread: every running WaitReady and every later one returns at once, until the
  // next Startup; it stops the workers, all of which wait on the same layer.
  virtual void Wake() {}
  // The peer's stream has ended (nothing is left to read) or the socket failed. Reads nothing.
  virtual bool PeerHungUp(SocketHandle s) = 0;
  // Probes a quiet peer (idle before the first probe, interval between probes, count probes
  // unanswered) and gives up on data unacknowledged for userTimeout: a vanished peer then
  // fails its socket as one that hung up.
  virtual Result<void> EnableKeepAlive(SocketHandle s, std::chrono::seconds idle,
                                       std::chrono::seconds interval, int count,
                                       std::chrono::milliseconds userTimeout) = 0;

  // Never raises SIGPIPE. The count sent or received, 0 on an orderly close, negative on failure.
  virtual long Send(SocketHandle s, std::span<const char> bytes) = 0;
  // Sends what the socket takes at once and never waits for room: the count, which may be
  // short, 0 when it takes nothing now, negative when it failed.
  virtual long SendNow(SocketHandle s, std::span<const char> bytes) = 0;
  virtual long Receive(SocketHandle s, std::span<char> buffer) = 0;
  // The next bytes of the client the thread has just received from, if they come soon and no
  // full wait is due: as Receive, or kNotSoon, after which the worker's pass and wait follow.
  static constexpr long kNotSoon = -2;
  virtual long ReceiveStreaming(SocketHandle /*s*/, std::span<char> /*buffer*/) { return kNotSoon; }
  // The worker takes up this request line of the client on s, before it answers it. Nothing
  // for the sockets themselves; the exchange watch pairs it with the reply that follows.
  virtual void RequestTaken(SocketHandle /*s*/, std::string_view /*line*/) {}

  virtual std::string HostName() = 0;                                           // empty: none
  virtual std::vector<std::uint32_t> ResolveIPv4(const std::string& name) = 0;  // host order
  virtual std::vector<std::uint32_t> InterfaceIPv4() = 0;                       // host order
};

// The system's sockets, one file per platform. On POSIX each waiting thread keeps the sockets it
// waits on registered with the kernel (epoll), and a zero-time poll that follows its WaitReady
// is answered from what that wait found, without a system call: a pass of the worker then
// costs no poll per idle listener. Any other socket call of the thread, and a close on any,
// end that answer; each socket's answer is used once. While a client whose bytes the thread
// has just received sends more, ReceiveStreaming waits for them in the receive itself, as a
// one-client relay does: at most kStreamingWaitMs, and not at all once that long has passed
// since the last WaitReady began. Winsock is started for the layer's lifetime.
class SystemSocketLayer : public SocketLayer {
 public:
  SystemSocketLayer();
  ~SystemSocketLayer() override;
  SystemSocketLayer(const SystemSocketLayer&) = delete;
  SystemSocketLayer& operator=(const SystemSocketLayer&) = delete;

  Result<void> Startup() override;
  Result<SocketHandle> CreateStreamSocket() override;
  Result<void> Bind(SocketHandle s, std::uint32_t ipv4HostOrder, std::uint16_t port) override;
  Result<void> Listen(SocketHandle s, int backlog) override;
  Result<AcceptedPeer> Accept(SocketHandle listener) override;
  void Close(SocketHandle s) override;
  int PollReadable(SocketHandle s) override;
  void WaitReady(std::span<const SocketHandle> readable, std::span<const SocketHandle> writable,
                 int timeoutMs) override;
  void Wake() override;
  bool PeerHungUp(SocketHandle s) override;
  Result<void> EnableKeepAlive(SocketHandle s, std::chrono::seconds idle,
                               std::chrono::seconds interval, int count,
                               std::chrono::milliseconds userTimeout) override;
  long Send(SocketHandle s, std::span<const char> bytes) override;
  long SendNow(SocketHandle s, std::span<const char> bytes) override;
  long Receive(SocketHandle s, std::span<char> buffer) override;
  long ReceiveStreaming(SocketHandle s, std::span<char> buffer) override;
  std::string HostName() override;
  std::vector<std::uint32_t> ResolveIPv4(const std::string& name) override;
  std::vector<std::uint32_t> InterfaceIPv4() override;

 private:
  struct Native;  // the platform's own: what wakes a wait, what the last wait found
  std::unique_ptr<Native> native_;
};

}  // namespace vask
