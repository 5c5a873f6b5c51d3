#pragma once
// What --verbose, --trace and the status page learn of each exchange on the two served ports:
// a socket layer between the gateway and the real one that notes each request line the worker
// takes up and each line the gateway sends back. The program puts it in only when one of them is
// on, so that without them the request path is exactly as before.
#include <array>
#include <chrono>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/socket_layer.h"

namespace vask::views {

struct ExchangeEvent {
  enum class Kind { kRequest, kReply, kNotice };  // a notice: sent without a request
  Kind kind;
  int tcpPort;            // 10000 or 10003
  int slot;               // the selected slot on 10000; -1 on 10003
  std::string_view text;  // without its CR
  UtcTime when;
  std::chrono::nanoseconds elapsed{0};  // a reply: since its request was received
};

using ExchangeSink = std::function<void(const ExchangeEvent&)>;

// Which served port a client socket belongs to (0: none) and the slot its requests reach;
// asked on the workers' threads: the slot only by port 10000's, which alone changes it.
struct ExchangeContext {
  std::function<int(SocketHandle)> portOf;
  std::function<int()> selectedSlot;
};

class WatchedSocketLayer final : public SocketLayer {
 public:
  WatchedSocketLayer(SocketLayer& inner, Clock& clock, ExchangeContext context,
                     std::vector<ExchangeSink> sinks);

  Result<void> Startup() override { return inner_.Startup(); }
  void Cleanup() override { inner_.Cleanup(); }
  Result<SocketHandle> CreateStreamSocket() override { return inner_.CreateStreamSocket(); }
  Result<void> Bind(SocketHandle s, std::uint32_t ip, std::uint16_t port) override {
    return inner_.Bind(s, ip, port);
  }
  Result<void> Listen(SocketHandle s, int backlog) override { return inner_.Listen(s, backlog); }
  Result<AcceptedPeer> Accept(SocketHandle listener) override { return inner_.Accept(listener); }
  void Close(SocketHandle s) override;
  int PollReadable(SocketHandle s) override { return inner_.PollReadable(s); }
  void WaitReady(std::span<const SocketHandle> readable, std::span<const SocketHandle> writable,
                 int timeoutMs) override {
    inner_.WaitReady(readable, writable, timeoutMs);
  }
  void Wake() override { inner_.Wake(); }  // the worker's stop request ends its pause
  bool PeerHungUp(SocketHandle s) override { return inner_.PeerHungUp(s); }
  Result<void> EnableKeepAlive(SocketHandle s, std::chrono::seconds idle,
                               std::chrono::seconds interval, int count,
                               std::chrono::milliseconds userTimeout) override {
    return inner_.EnableKeepAlive(s, idle, interval, count, userTimeout);
  }
  long Send(SocketHandle s, std::span<const char> bytes) override;
  long SendNow(SocketHandle s, std::span<const char> bytes) override;
  long Receive(SocketHandle s, std::span<char> buffer) override {
    return inner_.Receive(s, buffer);
  }
  long ReceiveStreaming(SocketHandle s, std::span<char> buffer) override {
    return inner_.ReceiveStreaming(s, buffer);
  }
  void RequestTaken(SocketHandle s, std::string_view line) override;
  std::string HostName() override { return inner_.HostName(); }
  std::vector<std::uint32_t> ResolveIPv4(const std::string& name) override {
    return inner_.ResolveIPv4(name);
  }
  std::vector<std::uint32_t> InterfaceIPv4() override { return inner_.InterfaceIPv4(); }

 private:
  struct Pending {
    SocketHandle socket = kNoSocket;
    int slot = -1;  // the reply is reported with its request's slot
    MonotonicTime since;
  };
  // What of a reply the socket did not take at once: its rest follows, and is no line.
  struct Unsent {
    SocketHandle socket = kNoSocket;
    std::size_t bytes = 0;
  };
  void Publish(ExchangeEvent::Kind kind, int port, int slot, std::string_view text,
               std::chrono::nanoseconds elapsed);
  int SlotOf(int port) const;
  void Sent(SocketHandle s, std::span<const char> bytes, long sent, MonotonicTime sentAt);
  // True for bytes that continue a reply sent in part; notes a reply that goes out in part.
  static bool ContinuesReply(Unsent& u, SocketHandle s, std::size_t size, long sent);
  static std::size_t EntryOf(int port);  // the entry of a served port in pending_ and unsent_

  SocketLayer& inner_;
  Clock& clock_;
  ExchangeContext context_;
  std::vector<ExchangeSink> sinks_;
  // One request in flight per served port at the most; a closed socket's is dropped, since
  // its number may come back for the next client. Each port's entries are its worker's alone.
  std::array<Pending, 2> pending_{};
  std::array<Unsent, 2> unsent_{};
};

}  // namespace vask::views
