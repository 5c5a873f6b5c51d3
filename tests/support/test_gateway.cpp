/*
 * Puts a gateway on recorded sockets and simulated hardware so that tests can look at both sides
 * of its traffic. ConnectClient makes a socket pair, hands one end to a port record and the other
 * to the test as a ClientEnd, which reads and writes past the recording layer. What the gateway
 * sends or closes through RecordingSocketLayer is noted under one mutex, then passed to the system
 * layer. Connections and the open backplane are written straight into the state, with no admission
 * run.
 */
#include "tests/support/test_gateway.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "ports/com_ports.h"

namespace vask::test {

long RecordingSocketLayer::SendNow(SocketHandle s, std::span<const char> bytes) {
  {
    // The lock ends before the system call, so a slow send holds up no thread that reads the
    // records.
    std::lock_guard lock(mutex_);
    if (unwritable_.contains(s)) return 0;  // no room now
  }
  const long sent = SystemSocketLayer::SendNow(s, bytes);
  std::lock_guard lock(mutex_);
  // Just the part the system took is recorded: if 4 of 10 bytes go out, the entry holds those 4. A
  // failed or empty send leaves no entry.
  if (sent > 0) sends_.emplace_back(bytes.begin(), bytes.begin() + sent);
  return sent;
}

long RecordingSocketLayer::Send(SocketHandle s, std::span<const char> bytes) {
  {
    std::lock_guard lock(mutex_);
    // Recorded whole and before the call, so the entry stands even if the send then fails. Unlike
    // SendNow, this does not consult unwritable_.
    sends_.emplace_back(bytes.begin(), bytes.end());
  }
  return SystemSocketLayer::Send(s, bytes);
}

void RecordingSocketLayer::Close(SocketHandle s) {
  {
    std::lock_guard lock(mutex_);
    closed_.push_back(s);
  }
  // Called without the mutex, so the hook may call Sends() or Closed(), which would deadlock under
  // it. Closed() already lists s by then, and s is still open.
  if (beforeClose) beforeClose(s);
  SystemSocketLayer::Close(s);
}

void RecordingSocketLayer::SetWritable(SocketHandle s, bool writable) {
  std::lock_guard lock(mutex_);
  if (writable) {
    unwritable_.erase(s);
  } else {
    unwritable_.insert(s);
  }
}

std::vector<std::string> RecordingSocketLayer::Sends() const {
  std::lock_guard lock(mutex_);
  return sends_;
}

std::vector<SocketHandle> RecordingSocketLayer::Closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

std::string ClientEnd::ReadAvailable() const {
  std::string bytes;
  std::array<char, 4096> buffer{};
  for (;;) {
    const long n = RawReceive(fd.Get(), buffer, false);
    // Zero (closed) and negative (nothing there) both end the loop; PeerClosed tells them apart.
    if (n <= 0) return bytes;
    bytes.append(buffer.data(), static_cast<std::size_t>(n));
  }
}

void ClientEnd::Write(std::string_view bytes) const {
  // A partial send throws as well, not just a failed one.
  if (RawSend(fd.Get(), bytes) != static_cast<long>(bytes.size()))
    throw std::runtime_error("client write failed");
}

bool ClientEnd::PeerClosed() const {
  return RawPeerClosed(fd.Get());
}

std::string FileBytes(const std::filesystem::path& path) {
  // Binary mode keeps CR LF pairs as they are on Windows. A file that cannot be opened gives an
  // empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void MakeZeroFile(const std::filesystem::path& path, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string zeros(size, '\0');
  out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
}

TestGateway::TestGateway() : TestGateway(sim::SimConfig{}) {}

TestGateway::TestGateway(sim::SimConfig config)
    : sim(std::move(config)),
      selection(bus),
      store(dir / "SlotIO.io"),
      settings(dir / "settings.reg"),
      slots{bus, selection, table, store, settings, state.backplanePort},
      gateway{state, slots, bus, clock, sockets, app, events} {
  KeepSettingsPrivate();
}

std::vector<std::string> NewLogLines(TestGateway& tg) {
  return tg.state.messageBoard.TakeLogLines().lines;
}

void TestGateway::MakeSlotIoFile(std::size_t size) {
  MakeZeroFile(store.Path(), size);
}

sim::SimModule ModuleOf(std::string name, std::string firmware) {
  sim::SimModule module;
  module.name = std::move(name);
  module.firmware = std::move(firmware);
  return module;
}

void TestGateway::OpenBackplane() {
  state.backplanePort = kBackplaneService.comNumber;
  bus.Open_Com(kBackplaneService.comNumber, kComBaud, 8, 0, 0);
  state.comState[kBackplaneService.stateIndex] = COM_OPENED;
}

ClientEnd TestGateway::Connect(PortRecord& record, int tcpPort) {
  return ConnectClient(record, tcpPort);
}

ClientEnd ConnectClient(PortRecord& record, int tcpPort) {
  SocketEnds ends = MakeSocketPair();
  record.tcpPort = tcpPort;
  // Release gives up ownership, otherwise ends.served would close the socket when this function
  // returns.
  record.socketHandle = ends.served.Release();  // the gateway's to close
  record.peerPort = 50000;
  record.active = 1;
  return ClientEnd{std::move(ends.peer)};
}

}  // namespace vask::test
