// The receive step's framing over arbitrary byte streams on both ports: however the stream is
// cut into receives, the same lines reach the services, or are refused, in the same order;
// none is longer than a line may be, none on port 10000 holds a control byte, none holds a CR,
// and each gets at most one answer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_gateway.h"
#include "gateway/worker_loop.h"

namespace {

using vask::fuzz::Require;

class CheckingServices final : public vask::RequestServices {
 public:
  void ServeBackplane(vask::PortRecord&, std::string_view line) override { Check(line, false); }
  void ServePassThrough(vask::PortRecord&, std::string_view line) override { Check(line, true); }
  std::vector<std::string> events;  // "served " and the line, or what the gateway answered

 private:
  void Check(std::string_view line, bool controlBytesPass) {
    Require(line.size() <= vask::kMaxLineLength, "an overlong line served");
    Require(line.find('\r') == std::string_view::npos, "a CR inside a served line", line);
    for (const char c : line) {
      Require(controlBytesPass || static_cast<unsigned char>(c) >= 0x20,
              "a control byte served on port 10000", line);
    }
    events.push_back("served " + std::string(line));
  }
};

// What the services saw and the gateway answered, line by line, for the stream cut into
// receives of at most piece bytes.
std::vector<std::string> Framed(bool backplane, std::string_view stream, std::size_t piece) {
  vask::fuzz::FuzzGateway fg;
  CheckingServices services;
  vask::PortRecord& record = backplane ? fg.state.com1Client : fg.state.com3Client;
  while (!fg.app.ExitRequested() && record.active == 1) {
    if (vask::HandleNextLine(fg.gateway, services, record)) {
      const std::vector<std::string> sends = fg.sockets.Take();
      Require(sends.size() <= 1, "two answers to one line");
      for (const std::string& reply : sends) {
        Require(vask::fuzz::IsReplyLine(reply), "a broken reply", reply);
        services.events.push_back(reply);
      }
      continue;
    }
    if (stream.empty()) break;
    const std::span<char> space = record.requests.ReceiveSpace();
    const std::size_t count = std::min({space.size(), stream.size(), piece});
    std::copy_n(stream.data(), count, space.data());
    record.requests.Received(count);
    stream.remove_prefix(count);
  }
  if (fg.app.ExitRequested()) services.events.emplace_back("quit");
  return services.events;
}

}  // namespace

// The first byte chooses the size of the receives of the second run; the rest is the stream.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] % 16 + 1;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (const bool backplane : {true, false}) {
    Require(Framed(backplane, stream, vask::kReceiveBufferSize) == Framed(backplane, stream, piece),
            "the lines depend on how the stream was cut into receives", stream);
  }
  return 0;
}
