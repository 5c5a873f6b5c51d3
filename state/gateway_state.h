#pragma once
// The gateway's process-wide network and port state. One GatewayState exists in the program;
// tests make their own. Words that the UI thread reads are atomics, texts are locked.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/socket_layer.h"
#include "state/message_board.h"
#include "state/request_stream.h"
#include "state/shared_text.h"
#include "state/shared_word.h"
#include "state/unsent_reply.h"

namespace vask {

// One listening socket or one client connection. Its words and the heads of its buffers begin
// a cache line: a request touches few lines of it.
struct alignas(64) PortRecord {
  std::uint32_t createdTick = 0;  // when a listener was entered; nothing reads it
  std::int32_t listenerMark = 0;  // -1 in a listener entry; nothing reads it
  std::int32_t tableIndex = -1;   // a listener's own index; nothing reads it
  // Keeps its value through every reset: a closed record still knows which port it served.
  std::int32_t tcpPort = 0;
  std::int32_t peerPort = -1;  // listener: own port in network order; client: peer port
  // Shared words: the exchange watch of each port's worker looks up which port a socket
  // serves in both client records.
  SharedWord<SocketHandle> socketHandle = kNoSocket;
  SharedWord<std::int32_t> active = 0;
  // A client's bytes between their receive and their handling, and a reply's rest between
  // passes: they belong to the connection, and the reset drops them with it.
  RequestStream requests{};
  UnsentReply unsent{};
};

void ResetPortRecord(PortRecord& record);

inline constexpr std::int32_t COM_OPENED = 1;
inline constexpr std::int32_t COM_CLOSED = 0;
inline constexpr std::int32_t COM_OCCUPIED = -1;

inline constexpr int kListenerTableSize = 6;

// Where a port keeps its entries in comState, lastActivityTick and idleTimeoutMs. The
// service-port table (state/service_ports.h) gives each listener its own; one index belongs
// to no port and is never changed.
enum class PortStateIndex : std::uint8_t {};
inline constexpr int kPortStateCount = 4;

// The idle sweep's order: every index in turn, then the first again.
inline PortStateIndex NextPortStateIndex(PortStateIndex index) {
  return PortStateIndex{static_cast<std::uint8_t>((static_cast<int>(index) + 1) % kPortStateCount)};
}

// One entry per PortStateIndex.
template <typename T>
class PerPortState {
 public:
  T& operator[](PortStateIndex index) { return entries_[At(index)]; }
  const T& operator[](PortStateIndex index) const { return entries_[At(index)]; }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  static std::size_t At(PortStateIndex index) { return static_cast<std::size_t>(index); }
  std::array<T, kPortStateCount> entries_{};
};

struct GatewayState {
  std::array<PortRecord, kListenerTableSize> listenerTable{};
  std::int32_t listenerCount = 0;  // listeners entered, also the next free entry

  PortRecord com1Client;       // port 10000, COM1
  PortRecord port10002Client;  // never filled
  PortRecord com3Client;       // port 10003, COM3
  std::string com1ClientAddress;
  std::string com3ClientAddress;

  PerPortState<std::atomic<std::int32_t>> comState;
  PerPortState<std::atomic<std::uint32_t>> lastActivityTick;  // ms tick counts; the page reads them
  PerPortState<std::uint32_t> idleTimeoutMs;
  std::atomic<std::int32_t> workerSleepMs{100};  // pause between passes, ms
  std::atomic<std::uint8_t> quitRequested{0};
  // No client may end the gateway: 'q', the exit and quit commands and port 10003's exit
  // commands are refused (set at start, before the worker runs).
  std::atomic<bool> exitCommandsRefused{false};
  std::atomic<std::int32_t> clientSeen{0};
  PortStateIndex sweepIndex{0};  // the port the idle sweep of a worker serving all ports tests next
  std::atomic<std::int32_t> backplanePort{0};  // COM number of the slot bus; 1 once admitted
  std::atomic<std::int32_t> serialPort{3};     // COM number of the RS-232/485 port

  SharedText localIpText;  // dotted-decimal address found at start-up, at most 15 characters
  MessageBoard messageBoard;
};

}  // namespace vask
