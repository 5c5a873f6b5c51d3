#include "views/exchange_watch.h"

#include "state/service_ports.h"

namespace vask::views {
namespace {

// The line as the worker cuts it: the bytes before the first CR; none without a CR.
std::string_view RequestLine(std::string_view received) {
  const auto cr = received.find('\r');
  return cr == received.npos ? std::string_view() : received.substr(0, cr);
}

std::string_view WithoutCr(std::string_view sent) {
  if (!sent.empty() && sent.back() == '\r') sent.remove_suffix(1);
  return sent;
}

}  // namespace

WatchedSocketLayer::WatchedSocketLayer(SocketLayer& inner, Clock& clock, ExchangeContext context,
                                       std::vector<ExchangeSink> sinks)
    : inner_(inner), clock_(clock), context_(std::move(context)), sinks_(std::move(sinks)) {}

long WatchedSocketLayer::Receive(SocketHandle s, std::span<char> buffer) {
  const long n = inner_.Receive(s, buffer);
  if (n <= 0) return n;
  const int port = context_.portOf(s);
  const std::string_view line =
      RequestLine(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  if (port == 0 || line.data() == nullptr) return n;
  const int slot = SlotOf(port);
  *PendingFor(s) = {s, slot, clock_.Now()};
  Publish(ExchangeEvent::Kind::kRequest, port, slot, line, {});
  return n;
}

void WatchedSocketLayer::Close(SocketHandle s) {
  for (Pending& p : pending_) {
    if (p.socket == s) p.socket = kNoSocket;
  }
  inner_.Close(s);
}

long WatchedSocketLayer::Send(SocketHandle s, std::span<const char> bytes) {
  const MonotonicTime sentAt = clock_.Now();
  const long n = inner_.Send(s, bytes);
  Sent(s, bytes, sentAt);
  return n;
}

long WatchedSocketLayer::SendNow(SocketHandle s, std::span<const char> bytes) {
  const MonotonicTime sentAt = clock_.Now();
  const long n = inner_.SendNow(s, bytes);
  Sent(s, bytes, sentAt);
  return n;
}

void WatchedSocketLayer::Sent(SocketHandle s, std::span<const char> bytes, MonotonicTime sentAt) {
  const int port = context_.portOf(s);
  if (port == 0) return;
  const std::string_view text = WithoutCr(std::string_view(bytes.data(), bytes.size()));
  Pending* p = PendingFor(s);
  if (p->socket == s) {
    Publish(ExchangeEvent::Kind::kReply, port, p->slot, text, sentAt - p->since);
    p->socket = kNoSocket;  // one request, one reply
  } else {
    Publish(ExchangeEvent::Kind::kNotice, port, SlotOf(port), text, {});
  }
}

WatchedSocketLayer::Pending* WatchedSocketLayer::PendingFor(SocketHandle s) {
  for (Pending& p : pending_) {
    if (p.socket == s) return &p;
  }
  for (Pending& p : pending_) {
    if (p.socket == kNoSocket) return &p;
  }
  return &pending_[0];  // both taken by sockets gone unanswered: reuse
}

int WatchedSocketLayer::SlotOf(int port) const {
  return port == kBackplaneTcpPort ? context_.selectedSlot() : -1;
}

void WatchedSocketLayer::Publish(ExchangeEvent::Kind kind, int port, int slot,
                                 std::string_view text, std::chrono::nanoseconds elapsed) {
  const ExchangeEvent event{kind, port, slot, text, clock_.UtcNow(), elapsed};
  for (const ExchangeSink& sink : sinks_) sink(event);
}

}  // namespace vask::views
