#pragma once
// What an operator must act on, one line each on standard error beside the log on standard
// output, for example "vask-gateway: warning: COM3 device /dev/ttyUSB9: no such device".
// When standard error is the systemd journal, each line starts with its priority ("<4>").
// Callers format only when there is something to report: nothing here runs otherwise.
#include <fmt/format.h>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

namespace vask::diag {

enum class Level { kError, kWarning, kInfo };

// Thread-safe; one whole line per call, through standard error's one line writer: it never
// waits for standard error, and a line that finds its queue full pushes out the oldest.
void Write(Level level, std::string_view text);

// For reports that can come in a storm: per cause (a short key of the caller's, such as
// "refused:10000"), the first at once, then at most one line per kLimitIntervalMs, the latest
// held back with how many there were ("... (3120 like it in the last 10 s)").
inline constexpr std::uint32_t kLimitIntervalMs = 10'000;
void WriteLimited(Level level, std::string_view cause, std::string_view text);
// Writes the held-back lines whose interval is over; called now and then, so that the count of
// a storm that has stopped is told too.
void ReportHeld();
// Whether some report is held back: ReportHeld has something to tell, now or later.
bool HoldsBack();

// Waits until the lines on standard error so far (these and any others queued there) have
// been written, at most timeoutMs; false when some are still waiting then. For the last words
// before the process ends.
bool Drain(int timeoutMs);

template <typename... Args>
void Error(fmt::format_string<Args...> format, Args&&... args) {
  Write(Level::kError, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void Warning(fmt::format_string<Args...> format, Args&&... args) {
  Write(Level::kWarning, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void LimitedWarning(std::string_view cause, fmt::format_string<Args...> format, Args&&... args) {
  WriteLimited(Level::kWarning, cause, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void Info(fmt::format_string<Args...> format, Args&&... args) {
  Write(Level::kInfo, fmt::format(format, std::forward<Args>(args)...));
}

// Sends the lines to out, without a priority prefix, instead of standard error; nullptr goes
// back to standard error. For tests that read what an operator would see.
void RedirectTo(std::ostream* out);

// True when fd is the stream that JOURNAL_STREAM ("DEVICE:INODE", as systemd sets it) names.
bool IsJournalStream(const char* journalStream, int fd);

}  // namespace vask::diag
