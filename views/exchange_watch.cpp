/*
 * Matches what is sent on a client's socket to the request taken from it, and passes both to the
 * sinks as events. RequestTaken stores the socket, slot and start time in the port's pending
 * entry; Sent uses that entry up for the reply, and a line that finds none is a notice. A second
 * entry per port tracks a partly sent line, so that its remaining bytes are not reported as
 * another line.
 */
#include "views/exchange_watch.h"

#include <algorithm>

#include "state/service_ports.h"

namespace vask::views {
namespace {

std::string_view WithoutCr(std::string_view sent) {
  if (!sent.empty() && sent.back() == '\r') sent.remove_suffix(1);
  return sent;
}

}  // namespace

WatchedSocketLayer::WatchedSocketLayer(SocketLayer& inner, Clock& clock, ExchangeContext context,
                                       std::vector<ExchangeSink> sinks)
    : inner_(inner), clock_(clock), context_(std::move(context)), sinks_(std::move(sinks)) {}

void WatchedSocketLayer::RequestTaken(SocketHandle s, std::string_view line) {
  inner_.RequestTaken(s, line);
  const int port = context_.portOf(s);
  if (port == 0) return;
  const int slot = SlotOf(port);
  // A newer request replaces one still unanswered, so the next reply is timed from the newer one.
  pending_[EntryOf(port)] = {s, slot, clock_.Now()};
  Publish(ExchangeEvent::Kind::kRequest, port, slot, line, {});
}

void WatchedSocketLayer::Close(SocketHandle s) {
  // A client's socket is closed while its record still holds it; no other socket has entries.
  if (const int port = context_.portOf(s); port != 0) {
    // Forgotten before the inner close, after which the system may hand out the same socket number
    // again.
    Pending& p = pending_[EntryOf(port)];
    if (p.socket == s) p.socket = kNoSocket;
    Unsent& u = unsent_[EntryOf(port)];
    if (u.socket == s) u = {};
  }
  inner_.Close(s);
}

long WatchedSocketLayer::Send(SocketHandle s, std::span<const char> bytes) {
  // Read before the send, so the time a reply took does not include the send itself.
  const MonotonicTime sentAt = clock_.Now();
  const long n = inner_.Send(s, bytes);
  Sent(s, bytes, n, sentAt);
  return n;
}

long WatchedSocketLayer::SendNow(SocketHandle s, std::span<const char> bytes) {
  const MonotonicTime sentAt = clock_.Now();
  const long n = inner_.SendNow(s, bytes);
  Sent(s, bytes, n, sentAt);
  return n;
}

bool WatchedSocketLayer::ContinuesReply(Unsent& u, SocketHandle s, std::size_t size, long sent) {
  if (u.socket == s) {
    // Capped at what is left, as the unsigned count would wrap below zero. If 60 of 100 bytes went
    // out first, 40 are noted; a send of 30 leaves 10, and one more of 10 clears the entry. A
    // failed send clears it too.
    u.bytes -= std::min(u.bytes, static_cast<std::size_t>(std::max(sent, 0L)));
    if (u.bytes == 0 || sent < 0) u = {};
    return true;
  }
  if (sent <= 0 || static_cast<std::size_t>(sent) >= size) return false;
  u = {s, size - static_cast<std::size_t>(sent)};
  // Still false for the first part: the caller reports the whole line now, and only later parts
  // are passed over.
  return false;
}

void WatchedSocketLayer::Sent(SocketHandle s, std::span<const char> bytes, long sent,
                              MonotonicTime sentAt) {
  const int port = context_.portOf(s);
  if (port == 0 || ContinuesReply(unsent_[EntryOf(port)], s, bytes.size(), sent)) return;
  const std::string_view text = WithoutCr(std::string_view(bytes.data(), bytes.size()));
  Pending& p = pending_[EntryOf(port)];
  if (p.socket == s) {
    // The slot comes from the request, since the selection may have changed by the time the reply
    // goes out.
    Publish(ExchangeEvent::Kind::kReply, port, p.slot, text, sentAt - p.since);
    p.socket = kNoSocket;  // one request, one reply
  } else {
    Publish(ExchangeEvent::Kind::kNotice, port, SlotOf(port), text, {});
  }
}

// Any port but the backplane's gets entry 1, so callers must rule out port 0 first.
std::size_t WatchedSocketLayer::EntryOf(int port) {
  return port == kBackplaneTcpPort ? 0 : 1;
}

int WatchedSocketLayer::SlotOf(int port) const {
  return port == kBackplaneTcpPort ? context_.selectedSlot() : -1;
}

void WatchedSocketLayer::Publish(ExchangeEvent::Kind kind, int port, int slot,
                                 std::string_view text, std::chrono::nanoseconds elapsed) {
  const ExchangeEvent event{kind, port, slot, text, clock_.UtcNow(), elapsed};
  // Sinks run in turn on the calling thread and the text is only a view, so a sink must copy what
  // it keeps.
  for (const ExchangeSink& sink : sinks_) sink(event);
}

}  // namespace vask::views
