// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <mstcpip.h>
// clang-format on

#include <array>
#include <atomic>
#include <mutex>

#include "platform/socket_layer.h"
#include "platform/win32_failure.h"

namespace vask {
namespace {

// The IPPROTO_TCP options of Windows 10 1703 and later, which mingw's headers do not name yet.
constexpr int kTcpMaxRetransmitSeconds = 5;  // TCP_MAXRT
constexpr int kTcpKeepCount = 16;            // TCP_KEEPCNT

constexpr std::size_t kMaxWaited = 16;

SOCKET Sock(SocketHandle s) {
  return static_cast<SOCKET>(s);
}

SocketHandle Ours(SOCKET s) {
  return s == INVALID_SOCKET ? kNoSocket : static_cast<SocketHandle>(s);
}

Failure LastSocketFailure(std::string_view what = {}) {
  return Win32Failure(static_cast<unsigned long>(::WSAGetLastError()), what);
}

// A closed or failed socket counts as ready: the receive that follows finds out.
int Ready(const WSAPOLLFD& p) {
  return (p.revents & (p.events | POLLERR | POLLHUP | POLLNVAL)) != 0 ? 1 : 0;
}

int PollOne(SocketHandle s, short events) {
  WSAPOLLFD p{Sock(s), events, 0};
  const int r = ::WSAPoll(&p, 1, 0);
  return r <= 0 ? r : Ready(p);
}

bool SetBlocking(SOCKET s, bool blocking) {
  u_long nonBlocking = blocking ? 0 : 1;
  return ::ioctlsocket(s, FIONBIO, &nonBlocking) == 0;
}

int SetOption(SOCKET s, int level, int name, DWORD value) {
  return ::setsockopt(s, level, name, reinterpret_cast<const char*>(&value), sizeof value);
}

// A datagram socket that sends to itself: WSAPoll waits on sockets only, so a wake is a datagram
// that makes this one readable; it stays until the next start, as on POSIX.
SOCKET MakeWakeSocket() {
  const SOCKET s = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return s;
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  int length = sizeof self;
  if (::bind(s, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&self), &length) != 0 ||
      ::connect(s, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
      !SetBlocking(s, false)) {
    ::closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

}  // namespace

// Winsock from the layer's making to its end, started again by Startup while it refuses.
struct SystemSocketLayer::Native {
  Native() { Start(); }
  ~Native() {
    if (wake != INVALID_SOCKET) ::closesocket(wake);
    if (started) ::WSACleanup();
  }
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;

  Result<void> Start() {
    std::lock_guard lock(startMutex);
    if (started) {
      char woken = 0;  // a Wake of the last run is forgotten
      while (::recv(wake.load(), &woken, 1, 0) > 0) {
      }
      return {};
    }
    WSADATA data{};
    if (const int error = ::WSAStartup(MAKEWORD(2, 2), &data); error != 0) {
      return Win32Failure(static_cast<unsigned long>(error), "Winsock does not start");
    }
    started = true;
    wake = MakeWakeSocket();
    return {};
  }

  std::mutex startMutex;
  bool started = false;
  std::atomic<SOCKET> wake{INVALID_SOCKET};  // readable once woken; from any thread
};

SystemSocketLayer::SystemSocketLayer() : native_(std::make_unique<Native>()) {}

SystemSocketLayer::~SystemSocketLayer() = default;

Result<void> SystemSocketLayer::Startup() {
  return native_->Start();
}

void SystemSocketLayer::Wake() {
  const char one = 1;
  // Refused only when the socket's buffer is full, and then it is readable already.
  if (const SOCKET wake = native_->wake.load(); wake != INVALID_SOCKET) ::send(wake, &one, 1, 0);
}

Result<SocketHandle> SystemSocketLayer::CreateStreamSocket() {
  const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return LastSocketFailure();
  return Ours(s);
}

Result<void> SystemSocketLayer::Bind(SocketHandle s, std::uint32_t ipv4HostOrder,
                                     std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = ::htons(port);
  address.sin_addr.s_addr = ::htonl(ipv4HostOrder);
  if (::bind(Sock(s), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return LastSocketFailure();
  }
  return {};
}

Result<void> SystemSocketLayer::Listen(SocketHandle s, int backlog) {
  if (::listen(Sock(s), backlog) != 0) return LastSocketFailure();
  return {};
}

Result<AcceptedPeer> SystemSocketLayer::Accept(SocketHandle listener) {
  sockaddr_in peer{};
  int length = sizeof peer;
  const SOCKET s = ::accept(Sock(listener), reinterpret_cast<sockaddr*>(&peer), &length);
  if (s == INVALID_SOCKET) return LastSocketFailure();
  return AcceptedPeer{Ours(s), Ipv4Text(::ntohl(peer.sin_addr.s_addr)), ::ntohs(peer.sin_port)};
}

void SystemSocketLayer::Close(SocketHandle s) {
  if (s != kNoSocket) ::closesocket(Sock(s));
}

int SystemSocketLayer::PollReadable(SocketHandle s) {
  return PollOne(s, POLLRDNORM);
}

void SystemSocketLayer::WaitReady(std::span<const SocketHandle> readable,
                                  std::span<const SocketHandle> writable, int timeoutMs) {
  std::array<WSAPOLLFD, 2 * kMaxWaited + 1> fds{};
  ULONG n = 0;
  for (SocketHandle s : readable) {
    if (s != kNoSocket && n < kMaxWaited) fds[n++] = WSAPOLLFD{Sock(s), POLLRDNORM, 0};
  }
  for (SocketHandle s : writable) {
    if (s != kNoSocket && n < 2 * kMaxWaited) fds[n++] = WSAPOLLFD{Sock(s), POLLWRNORM, 0};
  }
  const SOCKET wake = native_->wake.load();
  if (wake != INVALID_SOCKET) fds[n++] = WSAPOLLFD{wake, POLLRDNORM, 0};
  if (n == 0) {
    ::Sleep(static_cast<DWORD>(timeoutMs));  // WSAPoll refuses an empty set
    return;
  }
  // The wake is not taken: the other worker waits on it too.
  ::WSAPoll(fds.data(), n, timeoutMs);
}

bool SystemSocketLayer::PeerHungUp(SocketHandle s) {
  WSAPOLLFD p{Sock(s), POLLRDNORM, 0};
  const int r = ::WSAPoll(&p, 1, 0);
  if (r < 0 || (r > 0 && (p.revents & (POLLERR | POLLNVAL)) != 0)) return true;
  if (r == 0) return false;  // nothing to read and no end: still there
  char byte = 0;             // readable, so the peek does not wait
  const int n = ::recv(Sock(s), &byte, 1, MSG_PEEK);
  if (n >= 0) return n == 0;
  const int error = ::WSAGetLastError();
  return error != WSAEWOULDBLOCK && error != WSAEINTR;
}

// Idle and interval through SIO_KEEPALIVE_VALS, which every Windows has (in ms). The probe count
// and the limit on unacknowledged data (TCP_MAXRT, whole seconds) come with Windows 10 1703;
// where the system does not know them (older Windows, Wine) its own count (10) and
// retransmission limit hold, and the probes still end a vanished peer.
Result<void> SystemSocketLayer::EnableKeepAlive(SocketHandle s, std::chrono::seconds idle,
                                                std::chrono::seconds interval, int count,
                                                std::chrono::milliseconds userTimeout) {
  const SOCKET socket = Sock(s);
  tcp_keepalive values{};
  values.onoff = 1;
  values.keepalivetime = static_cast<ULONG>(std::chrono::milliseconds(idle).count());
  values.keepaliveinterval = static_cast<ULONG>(std::chrono::milliseconds(interval).count());
  DWORD returned = 0;
  if (SetOption(socket, SOL_SOCKET, SO_KEEPALIVE, TRUE) != 0)
    return LastSocketFailure("SO_KEEPALIVE");
  if (::WSAIoctl(socket, SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr,
                 nullptr) != 0) {
    return LastSocketFailure("SIO_KEEPALIVE_VALS");
  }
  const auto limitS = std::chrono::ceil<std::chrono::seconds>(userTimeout).count();
  const struct {
    int name;
    DWORD value;
    const char* what;
  } later[] = {{kTcpKeepCount, static_cast<DWORD>(count), "TCP_KEEPCNT"},
               {kTcpMaxRetransmitSeconds, static_cast<DWORD>(limitS), "TCP_MAXRT"}};
  for (const auto& option : later) {
    if (SetOption(socket, IPPROTO_TCP, option.name, option.value) != 0 &&
        ::WSAGetLastError() != WSAENOPROTOOPT) {
      return LastSocketFailure(option.what);
    }
  }
  return {};
}

long SystemSocketLayer::Send(SocketHandle s, std::span<const char> bytes) {
  return ::send(Sock(s), bytes.data(), static_cast<int>(bytes.size()), 0);
}

// Winsock has no per-call MSG_DONTWAIT: the socket is non-blocking for this one send.
long SystemSocketLayer::SendNow(SocketHandle s, std::span<const char> bytes) {
  const SOCKET socket = Sock(s);
  if (!SetBlocking(socket, false)) return -1;
  const int sent = ::send(socket, bytes.data(), static_cast<int>(bytes.size()), 0);
  const int error = sent < 0 ? ::WSAGetLastError() : 0;
  SetBlocking(socket, true);
  if (sent < 0 && error == WSAEWOULDBLOCK) return 0;  // no room now
  return sent;
}

long SystemSocketLayer::Receive(SocketHandle s, std::span<char> buffer) {
  return ::recv(Sock(s), buffer.data(), static_cast<int>(buffer.size()), 0);
}

// Each request has its pass and its wait here: Winsock's wait is not the receive.
long SystemSocketLayer::ReceiveStreaming(SocketHandle, std::span<char>) {
  return kNotSoon;
}

std::string SystemSocketLayer::HostName() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), static_cast<int>(name.size() - 1)) != 0) return {};
  return name.data();
}

std::vector<std::uint32_t> SystemSocketLayer::InterfaceIPv4() {
  std::vector<std::uint32_t> addresses;
  ULONG size = 16 * 1024;  // enough for a few adapters; asked again with the size it needs
  std::vector<unsigned char> buffer;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    result = ::GetAdaptersAddresses(
        AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
        nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (result != NO_ERROR) return addresses;
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a; a = a->Next) {
    for (const IP_ADAPTER_UNICAST_ADDRESS* u = a->FirstUnicastAddress; u; u = u->Next) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(u->Address.lpSockaddr);
      addresses.push_back(::ntohl(in->sin_addr.s_addr));
    }
  }
  return addresses;
}

}  // namespace vask
