// clang-format off
#include <winsock2.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// clang-format on

#include <stdexcept>
#include <string>

#include "platform/win32_failure.h"
#include "tests/support/test_platform.h"

namespace vask::test {
namespace {

UniqueFd DescriptorOf(HANDLE handle, int flags) {
  // The descriptor takes over the handle, so closing it closes the handle too. _O_BINARY prevents
  // line-end translation of what passes through.
  return UniqueFd(::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY));
}

SOCKET Sock(SocketHandle s) {
  return static_cast<SOCKET>(s);
}

TestSocket StreamSocket() {
  return TestSocket(static_cast<SocketHandle>(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)));
}

// Sets a socket non-blocking for one call of fn and blocking again after it.
template <typename Call>
long NonBlocking(SocketHandle s, Call call) {
  // The mode belongs to the socket, not to the call: another thread using s meanwhile would also
  // find it non-blocking. A socket that was non-blocking before comes back blocking.
  u_long on = 1;
  ::ioctlsocket(Sock(s), FIONBIO, &on);
  // The result is kept before the mode is switched back; callers go by this value and not by
  // WSAGetLastError, which the second ioctlsocket may change.
  const long result = call();
  u_long off = 0;
  ::ioctlsocket(Sock(s), FIONBIO, &off);
  return result;
}

// HKEY_LOCAL_MACHINE of this process redirected to a key of its own while it lives.
class PrivateLocalMachine {
 public:
  // The process id in the name keeps test processes that run at the same time apart: process 4321
  // uses Software\vask-tests\4321.
  PrivateLocalMachine()
      : name_(L"Software\\vask-tests\\" + std::to_wstring(::GetCurrentProcessId())) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, name_.c_str());  // left by an earlier process of the id
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, name_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &key_, nullptr) != ERROR_SUCCESS ||
        ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, key_) != ERROR_SUCCESS) {
      throw std::runtime_error("no private registry key for the settings");
    }
  }
  // The override is lifted first, so that HKEY_LOCAL_MACHINE no longer leads to the key when it is
  // closed and its tree deleted.
  ~PrivateLocalMachine() {
    ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    ::RegCloseKey(key_);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, name_.c_str());
  }
  PrivateLocalMachine(const PrivateLocalMachine&) = delete;
  PrivateLocalMachine& operator=(const PrivateLocalMachine&) = delete;

 private:
  std::wstring name_;
  HKEY key_ = nullptr;
};

}  // namespace

void KeepSettingsPrivate() {
  // Built on the first call and destroyed at process exit, so further calls change nothing and all
  // gateways of one process share the key.
  static const PrivateLocalMachine once;
}

bool RefuseSettingsWrites(const std::filesystem::path&) {
  return false;
}

void StartSockets() {
  // Runs once per process. A failure is remembered too, so each later call throws without another
  // try.
  static const bool started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw std::runtime_error("WSAStartup failed");
}

void SetReceiveBuffer(SocketHandle s, int bytes) {
  ::setsockopt(Sock(s), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
}

void SetSendBuffer(SocketHandle s, int bytes) {
  ::setsockopt(Sock(s), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
}

void ResetOnClose(SocketHandle s) {
  // Linger on with a time of zero makes closesocket drop unsent data and send a reset instead of
  // the usual orderly close.
  const linger now{1, 0};
  ::setsockopt(Sock(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&now), sizeof now);
}

std::optional<KeepAliveValues> KeepAliveOf(SocketHandle) {
  return std::nullopt;
}

int AddressInUseCode() {
  return WSAEADDRINUSE;
}

std::string AddressInUseText() {
  return Win32ErrorText(WSAEADDRINUSE);
}

bool LocalSocketPairs() {
  return false;
}

bool RaisesBrokenPipe(const std::function<void()>& send) {
  // The send still has to run, since callers may rely on its effects.
  send();
  return false;
}

void TestSocketTraits::Close(SocketHandle s) {
  ::closesocket(Sock(s));
}

bool LayerReceivesStreaming() {
  return false;
}

SocketEnds MakeSocketPair() {
  return MakeTcpPair();
}

SocketEnds MakeTcpPair() {
  StartSockets();
  const TestSocket listener = StreamSocket();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  auto* any = reinterpret_cast<sockaddr*>(&address);
  // served starts empty and is filled by accept; peer is a real socket from the start because it
  // has to connect.
  SocketEnds ends{TestSocket(), StreamSocket()};
  // The order matters: binding with port 0 lets the system choose a free port, getsockname writes
  // that port into address, and connect then uses the same address. The listen queue completes the
  // connection before accept is called, so one thread can do both ends.
  if (::bind(Sock(listener.Get()), any, sizeof address) != 0 ||
      ::listen(Sock(listener.Get()), 1) != 0 ||
      ::getsockname(Sock(listener.Get()), any, &length) != 0 ||
      ::connect(Sock(ends.peer.Get()), any, sizeof address) != 0) {
    throw std::runtime_error("no loopback connection");
  }
  // The accepted socket does not depend on the listener, which closes on return.
  ends.served.Reset(static_cast<SocketHandle>(::accept(Sock(listener.Get()), nullptr, nullptr)));
  if (!ends.served.Valid()) throw std::runtime_error("accept failed");
  return ends;
}

long RawSend(SocketHandle s, std::string_view bytes, bool wait) {
  const auto send = [&] {
    return static_cast<long>(::send(Sock(s), bytes.data(), static_cast<int>(bytes.size()), 0));
  };
  // Without wait, a full send buffer gives a negative result instead of blocking.
  return wait ? send() : NonBlocking(s, send);
}

bool RawPeerClosed(SocketHandle s) {
  char byte = 0;
  // The peek gives 0 only after an orderly close with nothing left to read. An unread byte gives
  // 1, and an open but silent connection gives a negative result, so both are false.
  return NonBlocking(s, [&] { return static_cast<long>(::recv(Sock(s), &byte, 1, MSG_PEEK)); }) ==
         0;
}

long RawReceive(SocketHandle s, std::span<char> buffer, bool wait) {
  if (!wait) {
    // The test's client end is a loopback TCP connection here, not a socket pair: under Wine a
    // reply sent just before may reach it a moment later, so "nothing yet" waits that moment.
    constexpr int kArrivalMs = 100;
    // The poll's result is not needed, because the receive below finds out for itself. Data or a
    // close ends the wait early; a silent connection costs the full 100 ms, which ReadAvailable
    // also pays on its last round while the peer stays open.
    WSAPOLLFD ready{Sock(s), POLLRDNORM, 0};
    ::WSAPoll(&ready, 1, kArrivalMs);
  }
  const auto receive = [&] {
    return static_cast<long>(::recv(Sock(s), buffer.data(), static_cast<int>(buffer.size()), 0));
  };
  return wait ? receive() : NonBlocking(s, receive);
}

PipeEnds MakePipe(std::size_t capacity) {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  // Null security attributes make both handles non-inheritable. Windows takes the size as a
  // suggestion, so the pipe may hold a different amount.
  if (!::CreatePipe(&read, &write, nullptr, static_cast<DWORD>(capacity))) {
    throw std::runtime_error("CreatePipe failed");
  }
  return {DescriptorOf(read, _O_RDONLY), DescriptorOf(write, _O_WRONLY)};
}

std::filesystem::path DeviceFile() {
  return "NUL";
}

bool MakeFifo(const std::filesystem::path&) {
  return false;
}

std::string NoSuchFolderText() {
  return Win32ErrorText(ERROR_PATH_NOT_FOUND);
}

}  // namespace vask::test
