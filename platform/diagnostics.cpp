/*
 * Turns each report into one prefixed line and queues it for standard error's writer, or puts it
 * into the captured stream while one is set. Limited reports go through the rate limiter first,
 * which either gives back a line to write now or holds it until ReportHeld finds it due. Reports
 * share one Facility, built on first use; one mutex guards its limiter, the other its output
 * target.
 */
#include "platform/diagnostics.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/line_writer.h"
#include "platform/rate_limit.h"

namespace vask::diag {
namespace {

struct LevelTexts {
  std::string_view name;
  std::string_view journalPriority;  // the syslog priority the journal reads from a line's start
};

LevelTexts TextsOf(Level level) {
  switch (level) {
    case Level::kError:
      return {"error", "<3>"};
    case Level::kWarning:
      return {"warning", "<4>"};
    case Level::kInfo:
      break;
  }
  return {"info", "<6>"};
}

// The lines go to standard error's one writer, which never makes the caller wait; tests
// take them instead.
class Facility {
 public:
  void WriteLimited(Level level, std::string_view cause, std::string_view text) {
    std::optional<std::string> line;
    {
      std::lock_guard lock(limitMutex_);
      line = limit_.Offer(cause, std::string(text));
    }
    if (line) Write(level, *line);
  }
  bool HoldsBack() {
    std::lock_guard lock(limitMutex_);
    return limit_.Holds();
  }
  void ReportHeld() {
    std::vector<std::string> due;
    {
      std::lock_guard lock(limitMutex_);
      due = limit_.Due();
    }
    // Offer is not told the level, so held lines all go out as warnings.
    for (const std::string& line : due) Write(Level::kWarning, line);
  }
  void Write(Level level, std::string_view text) {
    const LevelTexts texts = TextsOf(level);
    std::string line = std::string(kStandardErrorPrefix) + std::string(texts.name) + ": ";
    line += text;
    std::lock_guard lock(mutex_);
    if (captured_ != nullptr) {
      *captured_ << line << '\n';
      return;
    }
    // The priority has to be the very first text of the line, so it goes in before the program's
    // prefix.
    if (toJournal_) line.insert(0, texts.journalPriority);
    StandardError().Write(std::move(line));
  }
  void Capture(std::ostream* out) {
    std::lock_guard lock(mutex_);
    captured_ = out;
  }
  bool Drain(int timeoutMs) {
    {
      std::lock_guard lock(mutex_);
      // Captured lines were written inside Write itself, so none can be waiting.
      if (captured_ != nullptr) return true;
    }
    return StandardError().Drain(timeoutMs);
  }

 private:
  // Declared before limit_, which is constructed with it: members are built in declaration order.
  SystemClock clock_;
  std::mutex limitMutex_;  // held only to offer a line, never across Write
  RateLimit limit_{clock_, kLimitIntervalMs};
  std::mutex mutex_;  // a report takes it only to queue its line: never across a write
  std::ostream* captured_ = nullptr;
  // Settled once at construction; a later change of the variable or the descriptor is not noticed.
  const bool toJournal_ = IsJournalStream(std::getenv("JOURNAL_STREAM"), STDERR_FILENO);
};

Facility& TheFacility() {
  static Facility facility;
  return facility;
}

}  // namespace

void Write(Level level, std::string_view text) {
  TheFacility().Write(level, text);
}

void WriteLimited(Level level, std::string_view cause, std::string_view text) {
  TheFacility().WriteLimited(level, cause, text);
}

void ReportHeld() {
  TheFacility().ReportHeld();
}

bool HoldsBack() {
  return TheFacility().HoldsBack();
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
  // Both numbers must convert: "8:" yields one and counts as no journal.
  if (std::sscanf(journalStream, "%llu:%llu", &device, &inode) != 2) return false;
  struct stat status {};
  if (::fstat(fd, &status) != 0) return false;
  // The variable can be inherited by a process whose standard error was since redirected, so the
  // descriptor itself is compared. An inode number is unique only within its device, hence both.
  return status.st_dev == device && status.st_ino == inode;
}

}  // namespace vask::diag
