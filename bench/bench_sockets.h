#pragma once
// Client sockets for the in-process benchmarks: in memory (the gateway's own work only) or a
// connected AF_UNIX pair (the system calls included).
#include <array>
#include <cerrno>
#include <string_view>

#include "platform/socket_layer.h"
#include "platform/unique_fd.h"

namespace vask::bench {

// One client whose next request is queued by the benchmark; replies are kept, not sent.
class MemorySocketLayer final : public SocketLayer {
 public:
  static constexpr SocketHandle kClient = 100;

  void Queue(std::string_view request);
  std::string_view LastReply() const { return {reply_.data(), replyLength_}; }

  // No listener: the benchmarks admit their client themselves.
  Result<SocketHandle> CreateStreamSocket() override { return SystemFailure(ENOTSUP); }
  Result<void> Bind(SocketHandle, std::uint32_t, std::uint16_t) override { return {}; }
  Result<void> Listen(SocketHandle, int) override { return {}; }
  Result<AcceptedPeer> Accept(SocketHandle) override { return SystemFailure(ENOTSUP); }
  void Close(SocketHandle) override {}
  int PollReadable(SocketHandle s) override { return s == kClient && requestLength_ > 0; }
  void WaitReady(std::span<const SocketHandle>, std::span<const SocketHandle>, int) override {}
  bool PeerHungUp(SocketHandle) override { return false; }
  Result<void> EnableKeepAlive(SocketHandle, std::chrono::seconds, std::chrono::seconds, int,
                               std::chrono::milliseconds) override {
    return {};
  }
  long Send(SocketHandle s, std::span<const char> bytes) override;
  long SendNow(SocketHandle s, std::span<const char> bytes) override { return Send(s, bytes); }
  long Receive(SocketHandle s, std::span<char> buffer) override;
  std::string HostName() override { return {}; }
  std::vector<std::uint32_t> ResolveIPv4(const std::string&) override { return {}; }
  std::vector<std::uint32_t> InterfaceIPv4() override { return {}; }

 private:
  std::array<char, 1024> request_{};
  std::size_t requestLength_ = 0;
  std::array<char, 1024> reply_{};
  std::size_t replyLength_ = 0;
};

// A connected AF_UNIX stream pair: the gateway's end is served by the POSIX socket layer.
struct SocketPair {
  SocketPair();
  UniqueFd gatewayEnd;
  UniqueFd clientEnd;
};

}  // namespace vask::bench
