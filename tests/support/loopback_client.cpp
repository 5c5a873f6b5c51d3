#include "tests/support/loopback_client.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>

#include "tests/support/loopback_socket.h"
#include "tests/support/test_platform.h"

namespace vask::test {
namespace {

constexpr int kPortsPerBlock = 4;
constexpr int kFirstBlock = 250;  // offset 1000
constexpr int kLastBlock = 5000;  // offset 20000: ports up to 30003

// Keeps a block for this process until it ends, so that no test running beside it takes the
// same block between its probe and its bind: a lock on the block's byte of a file shared by
// every test process. Such locks need not conflict within one process, so the process also
// keeps a list of its own.
bool ReserveBlock(int block) {
  static std::mutex mutex;
  static std::set<int> mine;
  const std::lock_guard lock(mutex);
  if (mine.contains(block) || !LockSharedByte(block)) return false;
  mine.insert(block);
  return true;
}

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  return std::max(
      0, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
}

// One read after a wait: the bytes, or false when the peer closed or nothing came in time.
bool ReadSome(SocketHandle fd, std::chrono::steady_clock::time_point deadline, std::string& into) {
  if (!WaitForReadable(fd, RemainingMs(deadline))) return false;
  std::array<char, 4096> buffer{};
  const long n = RawReceive(fd, buffer);
  if (n <= 0) return false;
  into.append(buffer.data(), static_cast<std::size_t>(n));
  return true;
}

}  // namespace

int FreePortOffset() {
  // Whole blocks of four ports (10000 to 10003 moved by the offset, 10001 for FreeLoopbackPort),
  // so that two offsets never share a port, and below the ephemeral range, so that no client
  // connection takes one of them meanwhile.
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> blocks(kFirstBlock, kLastBlock);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int offset = kPortsPerBlock * blocks(random);
    // The probe binds without SO_REUSEADDR, so it also skips ports where an earlier test's
    // connections still linger in TIME_WAIT.
    if (ReserveBlock(offset / kPortsPerBlock) && LoopbackPortFree(10000 + offset) &&
        LoopbackPortFree(10001 + offset) && LoopbackPortFree(10002 + offset) &&
        LoopbackPortFree(10003 + offset)) {
      return offset;
    }
  }
  throw std::runtime_error("no free port offset");
}

int FreeLoopbackPort() {
  return 10001 + FreePortOffset();
}

void SendText(SocketHandle fd, std::string_view text) {
  if (RawSend(fd, text) != static_cast<long>(text.size())) {
    throw std::runtime_error("send failed");
  }
}

std::string ReadReply(SocketHandle fd, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string received;
  while (received.find('\r') == std::string::npos && ReadSome(fd, deadline, received)) {
  }
  return received;
}

bool WaitForPeerClose(SocketHandle fd, std::string* received, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string bytes;
  while (ReadSome(fd, deadline, bytes)) {
  }
  if (received != nullptr) *received = bytes;
  if (!WaitForReadable(fd, 0)) return false;  // timed out: nothing more and no close
  return ClosedOrReset(fd);
}

}  // namespace vask::test
