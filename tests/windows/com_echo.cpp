// Opens \\.\<name> as a COM port, sets 9600 8N1 and a read timeout, sends "ping\r" and
// expects "pong\r" back; then a read with nothing to come must end at the timeout with no
// bytes. wine_peer.py maps the name to a pseudo-terminal in the Wine prefix and plays it.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr DWORD kReadTimeoutMs = 300;

struct Handle {
  explicit Handle(HANDLE h) : handle(h) {}
  ~Handle() {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE handle;
};

int Fail(const char* step) {
  std::fprintf(stderr, "com_echo: %s failed: error %lu\n", step, ::GetLastError());
  return 1;
}

bool SetLine(HANDLE port) {
  DCB line{};
  line.DCBlength = sizeof line;
  if (!::GetCommState(port, &line)) return false;
  line.BaudRate = CBR_9600;
  line.ByteSize = 8;
  line.Parity = NOPARITY;
  line.StopBits = ONESTOPBIT;
  line.fBinary = TRUE;
  COMMTIMEOUTS timeouts{};
  timeouts.ReadTotalTimeoutConstant = kReadTimeoutMs;  // the whole read, from its start
  return ::SetCommState(port, &line) && ::SetCommTimeouts(port, &timeouts);
}

// Reads until a CR has arrived or a read ends at its timeout with nothing.
std::string ReadLine(HANDLE port) {
  std::string line;
  char byte = 0;
  DWORD got = 0;
  while (line.find('\r') == std::string::npos && ::ReadFile(port, &byte, 1, &got, nullptr) &&
         got == 1) {
    line += byte;
  }
  return line;
}

int Exchange(HANDLE port) {
  constexpr std::string_view kPing = "ping\r";
  DWORD written = 0;
  if (!::WriteFile(port, kPing.data(), kPing.size(), &written, nullptr) ||
      written != kPing.size()) {
    return Fail("WriteFile");
  }
  const std::string reply = ReadLine(port);
  if (reply != "pong\r") {
    std::fprintf(stderr, "com_echo: the peer answered \"%s\", not pong\n", reply.c_str());
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  const std::string idle = ReadLine(port);
  const auto waited = std::chrono::steady_clock::now() - start;
  std::printf(
      "idle read: %zu bytes after %lld ms (timeout %lu ms)\n", idle.size(),
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()),
      kReadTimeoutMs);
  return idle.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: com_echo COMn\n");
    return 2;
  }
  const std::string device = std::string("\\\\.\\") + argv[1];
  const Handle port(::CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
  if (port.handle == INVALID_HANDLE_VALUE) return Fail("CreateFile");
  if (!SetLine(port.handle)) return Fail("setting the line");
  return Exchange(port.handle);
}
