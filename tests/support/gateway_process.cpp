/*
 * Spawns the program with its standard output and error on two pipes and turns the output into
 * lines as the test waits. ReadMore is the one place that reads output; WaitForLine and
 * WaitForExit call it repeatedly against a fixed deadline. Standard error stays in its pipe until
 * WaitForExit collects it. Whichever wait reaps the child sets reaped_, which tells the destructor
 * that there is nothing left to kill.
 */
#include "tests/support/gateway_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>

#include "tests/support/read_to_end.h"

extern char** environ;

namespace vask::test {
namespace {

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

Pipe MakePipe() {
  std::array<int, 2> fds{};
  // Close-on-exec keeps these descriptors out of spawned programs; the child gets only the copies
  // made by dup2, which do not carry the flag. A stray copy of a write end would keep the output
  // from ever reaching its end.
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// This process's environment with env's entries in place of those of the same name.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& env) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    // The name keeps its equals sign: HOME=/root gives "HOME=". An inherited entry is dropped when
    // one in env has the same name, so the child never sees both.
    const std::string_view name = entry.substr(0, entry.find('=') + 1);
    const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& mine) {
      return std::string_view(mine).substr(0, mine.find('=') + 1) == name;
    });
    if (!replaced) entries.emplace_back(entry);
  }
  entries.insert(entries.end(), env.begin(), env.end());
  return entries;
}

}  // namespace

// JOURNAL_STREAM naming fd, as systemd sets it when standard error is the journal.
std::string JournalStreamOf(int fd) {
  // The device and inode identify the pipe itself, whichever descriptor refers to it: device 13
  // and inode 4711 give JOURNAL_STREAM=13:4711. The child can compare that with its own standard
  // error.
  struct stat status {};
  if (::fstat(fd, &status) != 0) throw std::runtime_error("fstat failed");
  return "JOURNAL_STREAM=" + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

GatewayProcess::GatewayProcess(const std::vector<std::string>& args,
                               const std::vector<std::string>& env, bool journal) {
  Pipe out = MakePipe();
  Pipe err = MakePipe();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out.write.Get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.write.Get(), STDERR_FILENO);
  // The test's own signal mask must not reach the child.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> added = env;
  // Added to the caller's entries, so that it also replaces a JOURNAL_STREAM inherited from the
  // test's environment.
  if (journal) added.push_back(JournalStreamOf(err.write.Get()));
  std::vector<std::string> environment = ChildEnvironment(added);
  std::vector<char*> envp;
  // These pointers lead into the strings of environment, which must stay unchanged until the spawn
  // is done.
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  // posix_spawn returns the error number itself and takes argv[0] as a path, without searching
  // PATH.
  const int failed = ::posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) throw std::runtime_error("cannot start " + args[0]);
  // Only the read ends are kept. The write ends close when out and err go out of scope, leaving
  // the child's copies, so its exit shows up here as the end of the output.
  out_ = std::move(out.read);
  err_ = std::move(err.read);
}

GatewayProcess::~GatewayProcess() {
  // A reaped PID may already belong to another process and must not be signalled. A failed spawn
  // throws in the constructor, so this never runs with pid_ still -1.
  if (reaped_) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

std::optional<std::string> GatewayProcess::WaitForLine(std::string_view text, int timeoutMs,
                                                       std::size_t from) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Kept across the reads, so each line is examined once. Lines already present are searched
  // before the deadline is looked at, so a timeout of 0 still finds them.
  std::size_t checked = from;
  for (;;) {
    for (; checked < lines_.size(); ++checked) {
      if (lines_[checked].find(text) != std::string::npos) return lines_[checked];
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !ReadMore(static_cast<int>(left.count()))) return std::nullopt;
  }
}

std::optional<int> GatewayProcess::WaitForExit(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    if (!ReadMore(static_cast<int>(left.count()))) break;
  }
  pollfd p{out_.Get(), POLLIN, 0};
  // ReadMore returns false both at the end and on timeout. A closed pipe makes poll report a
  // hang-up immediately, while an open, silent one gives 0.
  if (::poll(&p, 1, 0) <= 0) return std::nullopt;  // timed out with the output still open
  // Emptied before waitpid, because a child blocked on a full error pipe could not exit.
  errors_ = ReadToEnd(err_.Get());
  int status = 0;
  ::waitpid(pid_, &status, 0);
  reaped_ = true;
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

void GatewayProcess::Signal(int signal) const {
  ::kill(pid_, signal);
}

namespace {
// The capacity belongs to the pipe, not to one end, so setting it on the read end limits the
// child's writes.
void ShrinkPipe(const UniqueFd& pipe) {
  ::fcntl(pipe.Get(), F_SETPIPE_SZ, 4096);
}
// FIONREAD counts the bytes without taking them out; the count stays 0 if the call fails.
std::size_t BytesWaiting(const UniqueFd& pipe) {
  int bytes = 0;
  ::ioctl(pipe.Get(), FIONREAD, &bytes);
  return static_cast<std::size_t>(bytes);
}
}  // namespace

void GatewayProcess::StallOutput() const {
  ShrinkPipe(out_);
}

std::size_t GatewayProcess::OutputWaiting() const {
  return BytesWaiting(out_);
}

void GatewayProcess::StallErrors() const {
  ShrinkPipe(err_);
}

std::size_t GatewayProcess::ErrorsWaiting() const {
  return BytesWaiting(err_);
}

std::optional<int> GatewayProcess::WaitForExitUnread(int timeoutMs) {
  // A pidfd becomes readable when the process ends, which allows a wait with a timeout that leaves
  // the pipes alone. It does not reap, so waitpid is still needed. A child stuck writing to a full
  // pipe runs into the timeout.
  const UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
  pollfd p{process.Get(), POLLIN, 0};
  if (!process.Valid() || ::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
  int status = 0;
  ::waitpid(pid_, &status, 0);
  reaped_ = true;
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

// Does one read, which may complete several lines or none, so true means only that bytes arrived.
bool GatewayProcess::ReadMore(int timeoutMs) {
  pollfd p{out_.Get(), POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  std::array<char, 4096> buffer{};
  const long n = ::read(out_.Get(), buffer.data(), buffer.size());
  if (n <= 0) return false;
  pending_.append(buffer.data(), static_cast<std::size_t>(n));
  // Moves out the complete lines and keeps the rest: "ab\ncd" adds the line "ab" and leaves "cd"
  // pending. A last line without a newline never reaches lines_.
  for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
    lines_.push_back(pending_.substr(0, end));
    pending_.erase(0, end + 1);
  }
  return true;
}

// The program comes first because the constructor spawns args[0].
std::vector<std::string> LoopbackGatewayArgs(const std::string& program,
                                             const std::filesystem::path& dataDir, int offset,
                                             const std::vector<std::string>& extra) {
  std::vector<std::string> args = {
      program,     "--headless",    "--no-address-wait",    "--simulate", "--listen",
      "127.0.0.1", "--port-offset", std::to_string(offset), "--data-dir", dataDir.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

}  // namespace vask::test
