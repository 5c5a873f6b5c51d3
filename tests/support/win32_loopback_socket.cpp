// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/win32_handle.h"
#include "tests/support/loopback_client.h"
#include "tests/support/loopback_socket.h"

namespace vask::test {
namespace {

SOCKET Sock(SocketHandle s) {
  return static_cast<SOCKET>(s);
}

// Port and address go in network byte order, as Winsock expects them.
sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = ::htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = ::htonl(kLoopbackAddress);
  return address;
}

TestSocket StreamSocket() {
  // Winsock must be started before the first socket call, and every socket of this file comes
  // through here.
  StartSockets();
  return TestSocket(static_cast<SocketHandle>(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)));
}

int Bind(const TestSocket& s, int port) {
  const sockaddr_in address = LoopbackAddress(port);
  return ::bind(Sock(s.Get()), reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

}  // namespace

bool LoopbackPortFree(int port) {
  // The temporary socket closes at the end of this statement, which frees the port again. The
  // answer holds for that moment only: another process may bind the port before the caller does.
  return Bind(StreamSocket(), port) == 0;
}

// A lock on a range of the file, which the system drops when the process ends.
bool LockSharedByte(int block) {
  // Static, so the handle and the locks taken through it last until the process ends. The share
  // flags let other test processes open the same file.
  static const Win32Handle shared(
      ::CreateFileW((std::filesystem::temp_directory_path() / "vask-test-ports.lock").c_str(),
                    GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!shared.Valid()) return true;
  OVERLAPPED at{};
  // Each block is the one byte at that offset: block 3 locks byte 3. The file may stay empty,
  // since Windows allows locks past its end.
  at.Offset = static_cast<DWORD>(block);
  return ::LockFileEx(shared.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                      &at) != FALSE;
}

bool ClosedOrReset(SocketHandle fd) {
  std::array<char, 1> probe{};
  // MSG_PEEK leaves a waiting byte unread. On a blocking socket this waits until data, a close or
  // a reset arrives.
  const int n = ::recv(Sock(fd), probe.data(), static_cast<int>(probe.size()), MSG_PEEK);
  return n == 0 || (n < 0 && ::WSAGetLastError() == WSAECONNRESET);
}

LoopbackSocket ConnectLoopback(int port, int receiveBuffer) {
  TestSocket s = StreamSocket();
  // Set before connect, because TCP agrees on its window scaling in the handshake.
  if (receiveBuffer > 0) SetReceiveBuffer(s.Get(), receiveBuffer);
  const sockaddr_in address = LoopbackAddress(port);
  if (::connect(Sock(s.Get()), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("connect to port " + std::to_string(port) + " failed");
  }
  return s;
}

LoopbackSocket ListenLoopback(int port) {
  TestSocket s = StreamSocket();
  if (Bind(s, port) != 0 || ::listen(Sock(s.Get()), 1) != 0) {
    throw std::runtime_error("cannot listen on port " + std::to_string(port));
  }
  return s;
}

bool WaitForReadable(SocketHandle fd, int timeoutMs) {
  WSAPOLLFD p{Sock(fd), POLLRDNORM, 0};
  // Zero (time ran out) and a negative result (failure) both give false.
  return ::WSAPoll(&p, 1, timeoutMs) > 0;
}

}  // namespace vask::test
