#include "gateway/worker_loop.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <limits>
#include <span>
#include <string>

#include "gateway/network_startup.h"
#include "platform/diagnostics.h"
#include "ports/close_client.h"
#include "ports/com_ports.h"
#include "ports/exit_refusal.h"
#include "reply/error_codes.h"
#include "reply/reply.h"
#include "slots/slot_scan.h"
#include "state/service_ports.h"
#include "state/time_stamp.h"

namespace vask {
namespace {

constexpr char kCarriageReturn = '\r';

std::size_t At(int index) {
  return static_cast<std::size_t>(index);
}

// With AutoConfig off the pause may last beyond workerSleepMs: nothing is due before a socket
// turns readable or an idle limit runs out, and a stop request wakes the worker. While a COM
// port is open it stays short enough that the sweep, which tests one port a pass, writes a new
// timer for each 500 ms refresh of the dialog. With no client nothing is due at all: the
// worker sleeps until a listener or a stop wakes it, unless an admission failed, whose retry
// waits kRetryPauseMs.
constexpr std::uint32_t kOpenPortPauseMs = 100;
constexpr std::uint32_t kRetryPauseMs = 1000;
constexpr int kNoLimit = -1;

// A peer that vanished without closing (power lost, asleep, off the network) fails its socket
// after about 90 s: probes from 60 s of quiet on, 10 s apart, 3 unanswered; a reply it never
// acknowledges is given up after as long.
constexpr std::chrono::seconds kKeepAliveIdle{60};
constexpr std::chrono::seconds kKeepAliveInterval{10};
constexpr int kKeepAliveProbes = 3;
constexpr std::chrono::milliseconds kUnacknowledgedLimit{90'000};

// An open COM port's client, and an admitted client whose COM port could not be opened: a
// silent one would keep its port refused to everyone.
bool IdleLimitApplies(const GatewayState& state, const ServicePort& service) {
  return state.comState[service.stateIndex] == COM_OPENED || (state.*service.client).active == 1;
}

// Until the first idle limit of an admitted client runs out, at most kOpenPortPauseMs while a
// COM port is open; 0 once one has, the sweep then needing a few passes to reach it. quietMs
// when no limit applies.
std::uint32_t UntilIdleLimitMs(Gateway& gateway, const WorkerPorts& ports, std::uint32_t quietMs) {
  GatewayState& state = gateway.state;
  const std::uint32_t now = gateway.clock.TickMs();
  std::uint32_t pause = quietMs;
  for (const ServicePort* service : ports.clients) {
    const PortStateIndex index = service->stateIndex;
    if (!IdleLimitApplies(state, *service)) continue;
    if (state.comState[index] == COM_OPENED) pause = std::min(pause, kOpenPortPauseMs);
    const std::uint32_t limitMs = state.idleTimeoutMs[index];
    if (limitMs == 0) continue;  // no idle limit
    const std::uint32_t sinceMs = now - state.lastActivityTick[index];
    pause = std::min(pause, sinceMs >= limitMs ? 0 : limitMs - sinceMs);
  }
  return pause;
}

// Whether the worker's passes poll AutoConfig: it serves port 10000, whose slots those are, and
// COM1 is open.
bool PollsAutoConfig(Gateway& gateway, const WorkerPorts& ports) {
  return ports.Serves(kBackplaneService) && gateway.slots.table.autoConfigEnabled == 1 &&
         gateway.state.comState[kBackplaneService.stateIndex] == COM_OPENED;
}

// workerSleepMs while AutoConfig is polled (every pass polls the next slot, so the pace stays),
// else the time until something is due: kNoLimit when nothing is, and the listeners wake it.
int PauseMs(Gateway& gateway, const WorkerPorts& ports, bool watchListeners) {
  const int sleepMs = std::max(0, gateway.state.workerSleepMs.load());
  if (PollsAutoConfig(gateway, ports)) return sleepMs;
  constexpr std::uint32_t kNothingDue = std::numeric_limits<std::uint32_t>::max();
  const std::uint32_t dueMs =
      UntilIdleLimitMs(gateway, ports, watchListeners ? kNothingDue : kRetryPauseMs);
  if (dueMs == kNothingDue) return kNoLimit;
  return std::max(sleepMs, static_cast<int>(dueMs));
}

bool Ending(Gateway& gateway, const std::stop_token& stop) {
  return gateway.app.ExitRequested() || stop.stop_requested();
}

struct PassEnd {
  bool admissionDone;  // false when the admission ended early on a failed poll or accept
  bool ending;         // the application is ending or stop is requested
};

void ProbeForVanishing(Gateway& gateway, const ServicePort& service, const AcceptedPeer& peer) {
  const Result<void> probed = gateway.sockets.EnableKeepAlive(
      peer.socket, kKeepAliveIdle, kKeepAliveInterval, kKeepAliveProbes, kUnacknowledgedLimit);
  if (!probed) {
    diag::Warning(
        "port {}: the client from {} is not probed; if it vanishes, its port stays "
        "taken until its idle limit: {}",
        service.tcpPort, peer.address, probed.Error());
  }
}

void Admit(Gateway& gateway, const ServicePort& service, const AcceptedPeer& peer) {
  GatewayState& state = gateway.state;
  PortRecord& record = state.*service.client;
  record.tcpPort = service.tcpPort;
  record.socketHandle = peer.socket;
  record.peerPort = peer.port;
  state.*service.clientAddress = peer.address;
  record.active = 1;
  ProbeForVanishing(gateway, service, peer);
  OpenComPort(gateway, service.stateIndex);  // for COM1 this scans the slots before the notice
  const bool opened = state.comState[service.stateIndex] == COM_OPENED;
  // Before the notice: a client that has it and asks the status page at once is listed there.
  gateway.events.Admitted(service, peer.address, opened);
  SendReply(gateway.sockets, record, opened ? kAdmittedNotice : kRefusedNotice);
  state.lastActivityTick[service.stateIndex] = gateway.clock.TickMs();
}

// Sent without the writability test: the connection is closed right after.
void Refuse(Gateway& gateway, const ServicePort& service, const AcceptedPeer& peer) {
  // A flood of connections must not flood the journal.
  diag::LimitedWarning("refused " + std::to_string(service.tcpPort),
                       "port {}: refused a client from {}: {} is being served", service.tcpPort,
                       peer.address, gateway.state.*service.clientAddress);
  const std::string notice = std::string(kRefusedNotice) + kCarriageReturn;
  gateway.sockets.Send(peer.socket, notice);
  gateway.sockets.Close(peer.socket);
  gateway.events.Refused(service, RefusalReason::kPortTaken);
}

void CloseUnserved(Gateway& gateway, const ServicePort& listener, const AcceptedPeer& peer) {
  gateway.sockets.Close(peer.socket);
  gateway.events.Refused(listener, RefusalReason::kNotServed);
}

// Admission follows the listener's port; port 10002 admits nobody.
void AdmitOrRefuse(Gateway& gateway, const PortRecord& listener, const AcceptedPeer& peer) {
  GatewayState& state = gateway.state;
  const ServicePort* service = ServiceOfTcpPort(listener.tcpPort);
  if (service == nullptr) {
    // Held in no record, it would stay open for ever and use up descriptors one by one.
    return CloseUnserved(gateway, kIdleService, peer);
  }
  PortRecord& client = state.*service->client;
  // A client that left is noticed here, before the receive step would: the newcomer takes its
  // place. What it left unhandled would be handled first, so it still counts as there.
  if (client.active != 0 && !client.requests.HoldsUnhandled() &&
      gateway.sockets.PeerHungUp(client.socketHandle)) {
    CloseClient(gateway, CloseForm::kClient, client, CloseReason::kPeerClosed);
  }
  if (client.active != 0) return Refuse(gateway, *service, peer);
  const std::int32_t com = state.comState[service->stateIndex];
  if (com == COM_CLOSED || com == COM_OCCUPIED) return Admit(gateway, *service, peer);
  // The COM port is open with nobody admitted: no operation leads here, so nobody is served.
  CloseUnserved(gateway, *service, peer);
}

void ReportAcceptFailure(Gateway& gateway, const std::string& prefix, int tcpPort) {
  std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), "Server port %d accept client failed.", tcpPort);
  gateway.state.messageBoard.SetConnectionEvent(prefix + text.data());
}

void QuitOnRequest(Gateway& gateway, const PortRecord& asker) {
  if (!EndOtherWorkers(gateway)) return;  // another worker is ending the gateway
  if (const ServicePort* service = ServiceOfTcpPort(asker.tcpPort)) {
    diag::Info("port {}: a 'q' line from {} ends the gateway", asker.tcpPort,
               gateway.state.*service->clientAddress);
  }
  gateway.state.quitRequested = 1;
  CloseBothClientsAndExit(gateway);
}

// A line is never cut and then executed: a longer one, or on port 10000 one with a control
// byte, is refused whole before anything is stored or sent.
void ServeLine(Gateway& gateway, RequestServices& services, PortRecord& record,
               const ServicePort& service, const RequestStream::Line& line) {
  std::atomic<std::uint32_t>& stamp = gateway.state.lastActivityTick[service.stateIndex];
  const std::uint32_t quietSince = stamp;
  // A refused line still counts as activity: the client is there and has been answered.
  stamp = gateway.clock.TickMs();
  record.unsent.lastDropped = false;
  if (!IsServableLine(line, service.passesControlBytes)) {
    SendError(gateway.sockets, record, error_code::kMalformed);
  } else if (service.tcpPort == kBackplaneTcpPort) {
    services.ServeBackplane(record, line.text);
  } else {
    services.ServePassThrough(record, line.text);
  }
  // An exchange may take longer than the idle limit: the client's quiet time begins when it
  // has its answer, not when it asked. An answer that found no room at all was never taken:
  // a client that does not read stays quiet, and its idle limit ends it.
  stamp = record.unsent.lastDropped ? quietSince : gateway.clock.TickMs();
}

// The quit command has closed the COM ports, port 10000's listener and its client: nothing is
// left to accept, or hold, connections that would never be served.
void EndServiceOnQuit(Gateway& gateway) {
  CloseEverySocket(gateway);
  gateway.sockets.Cleanup();
  diag::Info(
      "port 10000: the quit command from {} stopped the service: COM1, COM3 and ports 10000, "
      "10002 and 10003 are closed",
      gateway.state.com1ClientAddress);
}

// True when it closed the client.
bool CloseIfIdle(Gateway& gateway, const ServicePort& service, std::uint32_t now) {
  GatewayState& state = gateway.state;
  // Unsigned difference: harmless across the wrap-around of the tick count.
  const std::uint32_t quietMs = now - state.lastActivityTick[service.stateIndex];
  const std::uint32_t limitMs = state.idleTimeoutMs[service.stateIndex];
  if (limitMs == 0 || quietMs < limitMs) return false;  // a limit of 0 turns the sweep off
  state.comState[service.stateIndex] = COM_CLOSED;
  CloseClient(gateway, CloseForm::kClient, state.*service.client, CloseReason::kIdle);
  return true;
}

void WriteTimerText(Gateway& gateway, std::uint32_t now) {
  GatewayState& state = gateway.state;
  const PortStateIndex backplane = kBackplaneService.stateIndex;
  const auto sinceBackplane = static_cast<std::int32_t>(now - state.lastActivityTick[backplane]);
  state.messageBoard.SetTimerMs(sinceBackplane);
}

// An open COM port implies an applying idle limit. One tick serves both steps, unless a close
// came between, which takes its time.
void SweepPort(Gateway& gateway, const ServicePort& service) {
  const bool opened = gateway.state.comState[service.stateIndex] == COM_OPENED;
  if (!IdleLimitApplies(gateway.state, service)) return;
  std::uint32_t now = gateway.clock.TickMs();
  if (CloseIfIdle(gateway, service, now)) now = gateway.clock.TickMs();
  if (opened) WriteTimerText(gateway, now);
}

// The pass tells whether it ended early: the loop then asks no more. An end asked from
// elsewhere during the sweep wakes the pause that follows, after which the loop asks again.
PassEnd RunPass(Gateway& gateway, RequestServices& services, const std::stop_token& stop,
                const WorkerPorts& ports) {
  const bool admissionDone = AcceptClients(gateway, ports);
  if (Ending(gateway, stop)) return {admissionDone, true};
  if (gateway.state.clientSeen != 0) ServiceClients(gateway, services, ports, stop);
  if (Ending(gateway, stop)) return {admissionDone, true};
  SweepIdleStep(gateway, ports);
  return {admissionDone, false};
}

// The client's next complete line, when it holds one, handled as the service of its port
// wants; false when it holds none. No service: its bytes are never framed.
[[gnu::hot]] bool HandleLineOf(Gateway& gateway, RequestServices& services, PortRecord& record,
                               const ServicePort* service) {
  if (service == nullptr || !record.requests.FrameLine(service->Ends())) return false;
  // A copy: a close while the line is handled (the exit commands) empties the record.
  std::array<char, kMaxLineLength> buffer;  // TakeLine writes what the line's view shows
  const RequestStream::Line line = record.requests.TakeLine(buffer);
  gateway.sockets.RequestTaken(record.socketHandle, line.text);
  if (!line.text.empty() && line.text.front() == 'q') {
    // A 'q' line has no reply: refused, it gets none either.
    if (!ExitRefused(gateway, record.tcpPort, line.text)) QuitOnRequest(gateway, record);
  } else {
    ServeLine(gateway, services, record, *service, line);
  }
  return true;
}

// The receive's bytes into the client's stream; false when the receive closed the client.
bool StoreReceived(Gateway& gateway, PortRecord& record, long count) {
  if (count <= 0) {
    // An unfinished line goes with the connection.
    CloseClient(gateway, CloseForm::kClient, record,
                count == 0 ? CloseReason::kPeerClosed : CloseReason::kReceiveFailed);
    return false;
  }
  record.requests.Received(static_cast<std::size_t>(count));
  return true;
}

// The client's next bytes may be received at once: it is still served, its reply has gone
// whole, it holds no further line, and nothing ends the service or the worker.
bool StreamsOn(Gateway& gateway, const PortRecord& record, const std::stop_token& stop) {
  return record.active == 1 && record.unsent.Empty() && !record.requests.HoldsUnhandled() &&
         gateway.state.quitRequested == 0 && !gateway.app.ExitRequested() && !stop.stop_requested();
}

}  // namespace

int WorkerLoop(Gateway& gateway, RequestServices& services, std::stop_token stop,
               const WorkerPorts& ports) {
  while (!Ending(gateway, stop)) {
    const PassEnd pass = RunPass(gateway, services, stop, ports);
    // A worker that another has ended stops here: the quit's end is that other's.
    if (pass.ending) return 0;
    // The pass that set the quit flag was the last: nothing is waited for after it.
    if (gateway.state.quitRequested == 0) PauseBetweenPasses(gateway, pass.admissionDone, ports);
    if (gateway.state.quitRequested != 0) {
      EndServiceOnQuit(gateway);
      return 0;
    }
  }
  return 0;
}

bool RunWorkerPass(Gateway& gateway, RequestServices& services, std::stop_token stop,
                   const WorkerPorts& ports) {
  return RunPass(gateway, services, stop, ports).admissionDone;
}

void PauseBetweenPasses(Gateway& gateway, bool watchListeners, const WorkerPorts& ports) {
  GatewayState& state = gateway.state;
  // The first readCount and writeCount are written before the wait reads them.
  std::array<SocketHandle, kListenerTableSize + 2> readable;
  std::array<SocketHandle, 2> writable;
  std::size_t readCount = 0;
  std::size_t writeCount = 0;
  bool lineWaits = false;
  // A connection that cannot be accepted stays waiting: watching its listener would spin.
  if (watchListeners) {
    for (const ServicePort* listener : ports.listeners) {
      const PortRecord& entry = state.listenerTable[At(listener->listenerEntry)];
      if (entry.active != 0) readable[readCount++] = entry.socketHandle;
    }
  }
  // Clients are served only once a connection has been seen.
  for (const ServicePort* service : ports.clients) {
    const PortRecord& client = state.*service->client;
    if (state.clientSeen == 0 || client.active != 1) continue;
    // Not read from until its reply's rest has gone: its readable socket would end every pause.
    if (!client.unsent.Empty()) {
      writable[writeCount++] = client.socketHandle;
      continue;
    }
    readable[readCount++] = client.socketHandle;
    lineWaits = lineWaits || client.requests.HoldsUnhandled();
  }
  gateway.sockets.WaitReady(std::span(readable.data(), readCount),
                            std::span(writable.data(), writeCount),
                            lineWaits ? 0 : PauseMs(gateway, ports, watchListeners));
}

bool AcceptClients(Gateway& gateway, const WorkerPorts& ports) {
  GatewayState& state = gateway.state;
  for (const ServicePort* served : ports.listeners) {
    const PortRecord& listener = state.listenerTable[At(served->listenerEntry)];
    if (listener.active == 0) continue;
    const std::int16_t ready = PollReadable(gateway.sockets, listener.socketHandle);
    if (ready < 0) return false;  // the later entries wait for the next pass
    if (ready == 0) continue;

    const std::string prefix = TimeStampPrefix(gateway.clock);
    const Result<AcceptedPeer> peer = gateway.sockets.Accept(listener.socketHandle);
    if (!peer) {
      ReportAcceptFailure(gateway, prefix, listener.tcpPort);  // the reason is dropped
      return false;
    }
    state.clientSeen = 1;
    AdmitOrRefuse(gateway, listener, *peer);
  }
  return true;
}

void ServiceClients(Gateway& gateway, RequestServices& services, const WorkerPorts& ports,
                    const std::stop_token& stop) {
  for (const ServicePort* service : ports.clients) {
    if (gateway.app.ExitRequested()) return;  // a line of the port before ended the application
    PortRecord& client = gateway.state.*service->client;
    if (client.active == 1) ReceiveRequest(gateway, services, client, ports, stop);
  }
}

[[gnu::hot]] void ReceiveRequest(Gateway& gateway, RequestServices& services, PortRecord& record,
                                 const WorkerPorts& ports, const std::stop_token& stop) {
  const auto quiet = [&] {
    if (ports.Serves(kBackplaneService)) PollAutoConfig(gateway);
  };
  // Nothing goes ahead of the rest of its last reply, and none of its lines is handled.
  if (!SendUnsentRest(gateway.sockets, record)) return quiet();
  const ServicePort* service = ServiceOfTcpPort(record.tcpPort);
  if (record.requests.HoldsUnhandled() && HandleLineOf(gateway, services, record, service)) return;
  const std::int16_t ready = PollReadable(gateway.sockets, record.socketHandle);
  if (ready <= 0) return quiet();
  const long count = gateway.sockets.Receive(record.socketHandle, record.requests.ReceiveSpace());
  if (!StoreReceived(gateway, record, count)) return;
  HandleLineOf(gateway, services, record, service);
  // While the client sends request after request, each is served as it comes, without the rest
  // of a pass: the layer gives no more once a full wait is due, and the pass then looks at the
  // listeners, the idle limits and a stop, as after any request.
  while (StreamsOn(gateway, record, stop)) {
    const long next =
        gateway.sockets.ReceiveStreaming(record.socketHandle, record.requests.ReceiveSpace());
    if (next == SocketLayer::kNotSoon || !StoreReceived(gateway, record, next)) return;
    // Bytes that came while a stop was asked wait for the pass, which ends the worker first.
    if (stop.stop_requested()) return;
    HandleLineOf(gateway, services, record, service);
  }
}

bool HandleNextLine(Gateway& gateway, RequestServices& services, PortRecord& record) {
  return HandleLineOf(gateway, services, record, ServiceOfTcpPort(record.tcpPort));
}

std::int16_t PollReadable(SocketLayer& sockets, SocketHandle socket) {
  const int result = sockets.PollReadable(socket);
  return static_cast<std::int16_t>(std::clamp(result, -1, 1));
}

void SweepIdleStep(Gateway& gateway, const WorkerPorts& ports) {
  GatewayState& state = gateway.state;
  PortStateIndex& sweepIndex = ports.SweepIndex(state);
  const PortStateIndex index = sweepIndex;
  // Only a served port has a client to close; port 10002's slot is passed over, and so is a
  // port another worker serves.
  for (const ServicePort* service : ports.clients) {
    if (service->stateIndex == index) SweepPort(gateway, *service);
  }
  sweepIndex = NextPortStateIndex(index);
}

// Only while COM1 is open: a refresh over a closed slot bus would mark every slot silent.
void PollAutoConfig(Gateway& gateway) {
  SlotTable& table = gateway.slots.table;
  if (table.autoConfigEnabled != 1) return;
  if (gateway.state.comState[kBackplaneService.stateIndex] != COM_OPENED) return;
  const int slot = table.autoConfigSlot;
  RefreshSlot(gateway.slots, slot);
  table.autoConfigSlot = slot + 1 > 7 ? 0 : slot + 1;
}

}  // namespace vask
