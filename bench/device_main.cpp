// vask-bench-device LINK [SILENT...]: a serial device on a pseudo-terminal that answers each
// CR-terminated command at once; LINK points at the slave side. Commands listed as SILENT get
// no answer. Prints "ready" once the link is in place and runs until it is killed.
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace {

// The answers of a module in a slot (asked as "00") and of a COM3 device (asked as "01").
std::string AnswerOf(std::string_view command) {
  if (command == "$00M") return "!00QX217";
  if (command == "$00F") return "!00A2.04";
  if (command == "$01M") return "!01QX217";
  if (command.starts_with('#')) return ">+05.000";
  return "!" + std::string(command.substr(1, 2));
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Reads commands for ever; a read that fails ends the device.
void Serve(int master, const std::set<std::string, std::less<>>& silent) {
  std::string pending;
  std::array<char, 512> chunk{};
  for (;;) {
    const ssize_t n = ::read(master, chunk.data(), chunk.size());
    if (n <= 0) return;
    pending.append(chunk.data(), static_cast<std::size_t>(n));
    for (std::size_t cr; (cr = pending.find('\r')) != std::string::npos;) {
      const std::string_view command(pending.data(), cr);
      if (!silent.contains(command)) WriteAll(master, AnswerOf(command) + "\r");
      pending.erase(0, cr + 1);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: vask-bench-device LINK [SILENT_COMMAND...]\n");
    return 2;
  }
  int master = -1;
  int slave = -1;
  termios raw{};
  ::cfmakeraw(&raw);
  ::cfsetspeed(&raw, B115200);
  if (::openpty(&master, &slave, nullptr, &raw, nullptr) != 0) {
    std::perror("openpty");
    return 1;
  }
  const vask::UniqueFd masterFd(master);
  const vask::UniqueFd slaveFd(slave);  // held open: the master never sees a hang-up
  const std::filesystem::path link(argv[1]);
  const std::filesystem::path fresh = link.string() + ".new";
  std::filesystem::remove(fresh);
  std::filesystem::create_symlink(::ptsname(master), fresh);
  std::filesystem::rename(fresh, link);
  std::printf("ready\n");
  std::fflush(stdout);
  Serve(master, std::set<std::string, std::less<>>(argv + 2, argv + argc));
  return 0;
}
