#include "platform/diagnostics.h"

#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/ostream_sink.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace vask::diag {
namespace {

constexpr const char* kPattern = "vask-gateway: %l: %v";

// The syslog priority that the journal reads from a line's start: "<3>" error, "<4>" warning,
// "<6>" informational.
class JournalPriority final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&,
              spdlog::memory_buf_t& dest) override {
    const std::string_view text = msg.level == spdlog::level::err    ? "<3>"
                                  : msg.level == spdlog::level::warn ? "<4>"
                                                                     : "<6>";
    dest.append(text.data(), text.data() + text.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<JournalPriority>();
  }
};

std::unique_ptr<spdlog::formatter> StderrFormatter() {
  auto formatter = std::make_unique<spdlog::pattern_formatter>();
  if (IsJournalStream(std::getenv("JOURNAL_STREAM"), STDERR_FILENO)) {
    formatter->add_flag<JournalPriority>('*').set_pattern(std::string("%*") + kPattern);
  } else {
    formatter->set_pattern(kPattern);
  }
  return formatter;
}

// Standard error through write(2), not stdio: a writer stuck on a full pipe must not hold the
// stdio lock that a flush elsewhere takes. It counts what it has written, so that Drain knows
// when the queue is through.
class StderrSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // Waits until count lines have been written or dropped, at most timeoutMs.
  bool WaitFor(std::size_t count, spdlog::details::thread_pool& pool, int timeoutMs) {
    std::unique_lock lock(countMutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return written_ + pool.overrun_counter() >= count; });
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    std::string_view rest(line.data(), line.size());
    while (!rest.empty()) {
      const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // standard error closed or refusing: the line is lost, nothing else
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    std::lock_guard lock(countMutex_);
    ++written_;
    changed_.notify_all();
  }
  void flush_() override {}

 private:
  std::mutex countMutex_;
  std::condition_variable changed_;
  std::size_t written_ = 0;
};

// Lines waiting for standard error; a stalled reader costs the oldest of them, never a wait.
// The queue is allocated whole at the first report, 408 bytes a line whether used or not: 256
// lines (100 KiB; 1024 were a tenth of the headless program's memory) still hold far more
// than the once-per-cause device reports ever queue.
constexpr std::size_t kQueuedLines = 256;

// Made at the first report: a gateway that has nothing to say never builds it. Standard error
// is written by a thread of its own, so that a reader that stalls (a full pipe, a stopped
// terminal) holds up neither the worker, nor a signal, nor Exit.
class Facility {
 public:
  void Write(spdlog::level::level_enum level, std::string_view text) {
    std::lock_guard lock(mutex_);
    if (!logger_) UseStderr();
    logger_->log(level, text);
    if (captured_) {
      logger_->flush();
    } else {
      ++posted_;
    }
  }
  void Capture(std::ostream* out) {
    std::lock_guard lock(mutex_);
    if (out == nullptr) return UseStderr();
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*out, true);
    sink->set_pattern(kPattern);
    logger_ = std::make_shared<spdlog::logger>("vask-gateway", sink);
    captured_ = true;
  }
  bool Drain(int timeoutMs) {
    std::unique_lock lock(mutex_);
    if (captured_ || !stderr_) return true;
    const std::shared_ptr<StderrSink> sink = stderr_;
    const std::shared_ptr<spdlog::details::thread_pool> pool = pool_;
    const std::size_t posted = posted_;
    lock.unlock();  // reports may go on meanwhile
    return sink->WaitFor(posted, *pool, timeoutMs);
  }

 private:
  void UseStderr() {  // under mutex_
    if (!pool_) {
      pool_ = std::make_shared<spdlog::details::thread_pool>(kQueuedLines, 1);
      stderr_ = std::make_shared<StderrSink>();
      stderr_->set_formatter(StderrFormatter());
    }
    logger_ = std::make_shared<spdlog::async_logger>("vask-gateway", stderr_, pool_,
                                                     spdlog::async_overflow_policy::overrun_oldest);
    captured_ = false;
  }

  std::mutex mutex_;
  std::shared_ptr<spdlog::details::thread_pool> pool_;
  std::shared_ptr<StderrSink> stderr_;
  std::shared_ptr<spdlog::logger> logger_;
  bool captured_ = false;
  std::size_t posted_ = 0;  // lines handed to the stderr queue since the start
};

Facility& TheFacility() {
  static Facility facility;
  return facility;
}

spdlog::level::level_enum SpdlogLevel(Level level) {
  switch (level) {
    case Level::kError:
      return spdlog::level::err;
    case Level::kWarning:
      return spdlog::level::warn;
    case Level::kInfo:
      break;
  }
  return spdlog::level::info;
}

}  // namespace

void Write(Level level, std::string_view text) {
  TheFacility().Write(SpdlogLevel(level), text);
}

std::string ErrorText(int error) {
  std::array<char, 128> buffer{};
  return ::strerror_r(error, buffer.data(), buffer.size());  // the GNU form: it returns the text
}

void RedirectTo(std::ostream* out) {
  TheFacility().Capture(out);
}

bool Drain(int timeoutMs) {
  return TheFacility().Drain(timeoutMs);
}

bool IsJournalStream(const char* journalStream, int fd) {
  if (journalStream == nullptr) return false;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  if (std::sscanf(journalStream, "%llu:%llu", &device, &inode) != 2) return false;
  struct stat status {};
  if (::fstat(fd, &status) != 0) return false;
  return status.st_dev == device && status.st_ino == inode;
}

}  // namespace vask::diag
