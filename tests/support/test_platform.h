#pragma once
// What tests need of the platform that the program has no call for: pipes of a chosen size,
// connected socket pairs, and the system's own texts for the failures tests provoke.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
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
// Sets the system's buffer of s for what it receives or what it sends, in bytes.
void SetReceiveBuffer(SocketHandle s, int bytes);
void SetSendBuffer(SocketHandle s, int bytes);
// Makes the close of s reset its connection at once (SO_LINGER with no time).
void ResetOnClose(SocketHandle s);

// Whether the system's socket layer receives a streaming client's next bytes outside a wait
// (SocketLayer::ReceiveStreaming); where it does not, every request has its pass.
bool LayerReceivesStreaming();

// A TCP socket's keepalive as the system reads it back.
struct KeepAliveValues {
  int on;
  int idleS;
  int intervalS;
  int count;
  int userTimeoutMs;
  bool operator==(const KeepAliveValues&) const = default;
};
// None on Windows, whose keepalive times can be set but not read.
std::optional<KeepAliveValues> KeepAliveOf(SocketHandle s);

// A bind's failure on a port another socket holds: the code and the system's text for it.
int AddressInUseCode();
std::string AddressInUseText();

// True where MakeSocketPair's ends are a local pair (POSIX): a send to a closed end fails there
// at once, while a TCP end (Windows) may still take a send before the peer's reset arrives.
bool LocalSocketPairs();
// Runs send with the broken-pipe signal held back for the calling thread: true when send raised
// it (the signal is taken before the return). Windows has no such signal: false.
bool RaisesBrokenPipe(const std::function<void()>& send);
// Winsock for the test process on Windows, whether or not a socket layer lives; nothing on POSIX.
void StartSockets();

// A device that opens as a file does and is none: /dev/zero on POSIX, NUL on Windows.
std::filesystem::path DeviceFile();

// Keeps the persistent settings of this process its own: on Windows, where they are the registry
// shared by every test process of the run, HKEY_LOCAL_MACHINE becomes a fresh key of the process
// (under HKEY_CURRENT_USER, removed at its end); on POSIX each store is already a file of its test.
void KeepSettingsPrivate();
// Makes every write of the settings file at path fail, a folder standing in its way: true on
// POSIX; false on Windows, whose registry has no such way to refuse a test's write.
bool RefuseSettingsWrites(const std::filesystem::path& path);

// A FIFO at path: true on POSIX; false on Windows, whose files have none.
bool MakeFifo(const std::filesystem::path& path);

// The system's text for a path whose folder does not exist, as a failed open says it.
std::string NoSuchFolderText();

}  // namespace vask::test
