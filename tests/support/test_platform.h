#pragma once
// What tests need of the platform that the program has no call for: pipes of a chosen size,
// connected socket pairs, and the system's own texts for the failures tests provoke.
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/socket_layer.h"
#include "platform/unique_fd.h"
#include "platform/unique_handle.h"

namespace vask::test {

struct PipeEnds {
  UniqueFd read;
  UniqueFd write;
};

// A pipe that holds about capacity bytes before a write waits; neither end is inherited.
PipeEnds MakePipe(std::size_t capacity);

struct TestSocketTraits {
  using Value = SocketHandle;
  static constexpr SocketHandle kNone = kNoSocket;
  static bool Valid(SocketHandle s) { return s != kNoSocket; }
  static void Close(SocketHandle s);
};
using TestSocket = UniqueHandle<TestSocketTraits>;

struct SocketEnds {
  TestSocket served;  // the end a socket layer serves
  TestSocket peer;    // the client's end
};

// Two connected stream sockets: a Unix socket pair on POSIX, TCP over 127.0.0.1 on Windows.
SocketEnds MakeSocketPair();
// Two ends of a TCP connection over 127.0.0.1, for what only TCP has (keepalive).
SocketEnds MakeTcpPair();
// The system's own send and receive, past any socket layer; without wait, what goes at once
// (negative when nothing could).
long RawSend(SocketHandle s, std::string_view bytes, bool wait = true);
long RawReceive(SocketHandle s, std::span<char> buffer, bool wait = true);
// True when the other end closed and nothing is left to read; reads nothing.
bool RawPeerClosed(SocketHandle s);
// Winsock for the test process on Windows, whether or not a socket layer lives; nothing on POSIX.
void StartSockets();

// A device that opens as a file does and is none: /dev/zero on POSIX, NUL on Windows.
std::filesystem::path DeviceFile();

// The system's text for a path whose folder does not exist, as a failed open says it.
std::string NoSuchFolderText();

}  // namespace vask::test
