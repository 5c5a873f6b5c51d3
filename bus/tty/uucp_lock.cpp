#include "bus/tty/uucp_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>

#include "platform/unique_fd.h"

namespace vask::tty {
namespace {

// What a lock file says about its holder.
struct Holder {
  bool readable = false;  // false: gone meanwhile (when missing) or closed to this user
  bool missing = false;
  std::optional<pid_t> pid;  // none in a readable file: it names no process, so it is stale
};

// The pid a lock file holds: ten columns of ASCII (leading blanks) and a newline.
Holder HolderOf(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.Valid()) return {false, errno == ENOENT, std::nullopt};
  std::array<char, 32> text{};
  const ssize_t n = ::read(fd.Get(), text.data(), text.size() - 1);
  if (n < 0) return {};
  std::string_view digits(text.data(), static_cast<std::size_t>(n));
  digits.remove_prefix(std::min(digits.find_first_not_of(' '), digits.size()));
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (error != std::errc{} || pid <= 0) return {true, false, std::nullopt};
  return {true, false, pid};
}

bool Alive(pid_t pid) {
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

// A complete lock file under a temporary name, so that nobody ever reads a half-written one;
// errno when it cannot be made.
int WriteTemporary(const std::filesystem::path& temporary) {
  UniqueFd fd(
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd.Valid()) return errno;
  ::fchmod(fd.Get(), 0644);  // every program must be able to read who holds the device
  std::array<char, 16> text{};
  const int length =
      std::snprintf(text.data(), text.size(), "%10d\n", static_cast<int>(::getpid()));
  const bool written = ::write(fd.Get(), text.data(), static_cast<std::size_t>(length)) == length;
  return written ? 0 : EIO;
}

std::string NameBelowDev(const std::filesystem::path& node) {
  const std::filesystem::path relative = node.lexically_relative("/dev");
  std::string name = relative.empty() || relative.string().starts_with("..")
                         ? node.filename().string()
                         : relative.string();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name;
}

}  // namespace

UucpLock::UucpLock(UucpLock&& other) noexcept : file_(std::exchange(other.file_, {})) {}

UucpLock& UucpLock::operator=(UucpLock&& other) noexcept {
  if (this != &other) {
    Release();
    file_ = std::exchange(other.file_, {});
  }
  return *this;
}

std::filesystem::path UucpLock::FileFor(const std::filesystem::path& lockDir,
                                        const std::string& device) {
  std::error_code missing;
  std::filesystem::path node = std::filesystem::canonical(device, missing);
  if (missing) node = std::filesystem::path(device).lexically_normal();
  return lockDir / ("LCK.." + NameBelowDev(node));
}

UucpLock::Outcome UucpLock::Take(const std::filesystem::path& lockDir, const std::string& device) {
  const std::filesystem::path file = FileFor(lockDir, device);
  const std::filesystem::path temporary = lockDir / ("LTMP." + std::to_string(::getpid()));
  if (const int error = WriteTemporary(temporary); error != 0) {
    ::unlink(temporary.c_str());
    return {{}, 0, error};
  }
  Outcome outcome;
  outcome.holder = kUnknownHolder;  // unless the lock is taken or a holder is found
  // link() fails when the name exists: taking a lock is one atomic step.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (::link(temporary.c_str(), file.c_str()) == 0) {
      outcome = {UucpLock(file), 0, 0};
      break;
    }
    if (errno != EEXIST) {
      outcome = {{}, 0, errno};
      break;
    }
    const Holder holder = HolderOf(file);
    if (holder.missing) continue;  // released meanwhile
    if (!holder.readable) break;   // somebody's, and not ours to judge
    if (holder.pid && Alive(*holder.pid)) {
      outcome.holder = *holder.pid;
      break;
    }
    // Stale: its process is gone, or it names none. A lock folder that keeps it from us
    // (another user's file under the sticky bit) leaves it held.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) break;
  }
  ::unlink(temporary.c_str());
  return outcome;
}

void UucpLock::Release() {
  if (file_.empty()) return;
  if (HolderOf(file_).pid == ::getpid()) ::unlink(file_.c_str());
  file_.clear();
}

}  // namespace vask::tty
