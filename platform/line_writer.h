#pragma once
// Lines for a descriptor (standard output, standard error, a trace file), written whole with
// write(2) by a thread of their own, so that a reader that stalls (a full pipe, a stopped
// terminal, a slow disk) holds up neither the caller, nor a signal, nor Exit. The queue is
// bounded by the one drop rule of BoundedLines: the oldest line goes, and its count stands in
// the output where the lines are missing.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/bounded_lines.h"
#include "platform/result.h"
#include "platform/unique_fd.h"

namespace vask {

class LineWriter {
 public:
  // Lines queued at the most: two whole takes of the gateway's log (4096 lines each) fit.
  static constexpr std::size_t kCapacity = 8192;

  // Writes to fd, which stays the caller's and must outlive the writer. dropPrefix goes in
  // front of each count of lost lines, as the other lines carry it.
  explicit LineWriter(int fd, std::size_t capacity = kCapacity, std::string dropPrefix = {});
  // Writes to fd and closes it when the writer ends.
  explicit LineWriter(UniqueFd fd, std::size_t capacity = kCapacity);
  ~LineWriter();  // writes what is queued, then ends its thread
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Queues lines, each without its newline; never waits for the output. droppedBefore: lines
  // the caller lost just before these, counted in one line with any the writer loses there.
  void Write(std::string line);
  void Write(std::vector<std::string> lines, std::size_t droppedBefore = 0);
  // Waits until every line queued so far has been written or dropped, at most timeoutMs;
  // false when some are still waiting then.
  bool Drain(int timeoutMs);
  // Lines lost since the start, the callers' included. Safe from any thread.
  std::uint64_t Dropped() const { return dropped_.load(); }

 private:
  std::string TakeBatch();  // under mutex_
  void Run();

  UniqueFd owned_;
  const int fd_;
  const std::string dropPrefix_;
  std::mutex mutex_;
  std::condition_variable changed_;
  BoundedLines queue_;
  std::atomic<std::uint64_t> dropped_{0};  // queue_.LostEver(), for readers without the lock
  bool writing_ = false;                   // the thread holds a batch
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once everything above exists
};

// What every line on standard error starts with.
inline constexpr std::string_view kStandardErrorPrefix = "vask-gateway: ";

// The process's standard output and standard error: one writer each, made at its first use
// and shared by everything that writes there, so that their lines never cut into each other.
LineWriter& StandardOutput();
LineWriter& StandardError();

// The file at path opened for appending, made with these permissions (less the umask) when
// it is missing, without waiting for anything: a FIFO is taken only while it has a reader, and
// anything but a regular file or a FIFO (a device, a terminal) is refused. The failure: the
// system's reason, "a FIFO that nobody reads" or "neither a regular file nor a FIFO".
Result<UniqueFd> OpenForAppending(const std::filesystem::path& path, unsigned mode = 0666);

}  // namespace vask
