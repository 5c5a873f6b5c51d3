#pragma once
// The status page's connections, held by one thread of ours before the HTTP library sees a
// request. The library gives each connection a thread of a fixed pool for as long as the
// client likes to keep it, so that a few idle or slowly sending clients left the page dark,
// and it accepts without bound until the process has no descriptor left for SlotIO.io. Here a
// connection is only read while its request arrives, within short limits; a whole request is
// then handed to the library, whose response goes out without ever waiting on the client.
#include <poll.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"

namespace httplib {
class Stream;
}

namespace vask::status_http {

struct FrontLimits {
  std::size_t maxConnections = 32;      // beyond them the oldest idle connection is dropped first
  std::int64_t idleMs = 5000;           // a connection without a request begun (new or kept alive)
  std::int64_t requestMs = 2000;        // from a request's first byte to the end of its headers
  std::int64_t writeMs = 5000;          // for the whole response to leave
  std::size_t maxRequestBytes = 16384;  // a request's line, headers and body together
  std::size_t requestsPerConnection = 100;
};

// Descriptors the gateway keeps for its own files, devices and clients, whatever the page's
// connections take: those are bounded so that this many stay below the process's limit.
inline constexpr std::uint64_t kReservedDescriptors = 64;

// The connections allowed under a descriptor limit: limits.maxConnections, fewer when the
// limit leaves less beside the reserve, at least one.
std::size_t ConnectionsAllowed(const FrontLimits& limits, std::uint64_t descriptorLimit);

class HttpFront {
 public:
  // Handles one whole request from the stream and writes its response to it. last: the
  // connection ends after it; closed: set when the request asks to end the connection. False
  // when the request could not be read.
  using Serve = std::function<bool(httplib::Stream& stream, bool last, bool& closed)>;
  using NowMs = std::function<std::int64_t()>;

  // listener: bound, listening and non-blocking; wake: an eventfd, the stop request. The
  // connections allowed follow the process's descriptor limit at this moment.
  HttpFront(UniqueFd listener, UniqueFd wake, FrontLimits limits, Serve serve, NowMs now);
  ~HttpFront();  // closes every connection and joins the thread
  HttpFront(const HttpFront&) = delete;
  HttpFront& operator=(const HttpFront&) = delete;

 private:
  enum class Phase { kIdle, kReading, kWriting };
  struct Connection {
    UniqueFd fd;
    std::string peerAddress;
    int peerPort = 0;
    Phase phase = Phase::kIdle;
    std::int64_t since = 0;  // when the phase began
    std::string received;    // bytes of requests not yet served
    std::string response;
    std::size_t sent = 0;  // bytes of response gone
    std::size_t served = 0;
    bool closeAfterResponse = false;
  };

  void Run();
  int PollTimeoutMs(std::int64_t now) const;
  void Receive(Connection& c, std::int64_t now);
  void ServeArrived(Connection& c, std::int64_t now);
  void Flush(Connection& c, std::int64_t now);
  void Expire(std::int64_t now);
  void AcceptWaiting(std::int64_t now);
  bool DropOldest(Phase phase);
  std::int64_t LimitMs(Phase phase) const;

  UniqueFd listener_;
  UniqueFd wake_;
  FrontLimits limits_;
  std::size_t allowed_;
  Serve serve_;
  NowMs now_;
  std::int64_t acceptPausedUntil_ = 0;  // after the process ran out of descriptors
  std::vector<Connection> connections_;
  std::vector<pollfd> polls_;
  std::thread thread_;  // last: it starts once everything above exists
};

}  // namespace vask::status_http
