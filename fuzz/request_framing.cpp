// The receive step's framing over arbitrary byte streams: what a service may see of one
// receive, and what the gateway answers itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_gateway.h"
#include "gateway/request_line.h"
#include "gateway/worker_loop.h"

namespace {

using vask::fuzz::Require;

class CheckingServices final : public vask::RequestServices {
 public:
  void ServeBackplane(vask::PortRecord&, std::string_view line) override { Check(line); }
  void ServePassThrough(vask::PortRecord&, std::string_view line) override { Check(line); }
  int served = 0;

 private:
  void Check(std::string_view line) {
    ++served;
    Require(line.size() <= vask::kMaxLineLength, "an overlong line served");
    for (const char c : line) {
      Require(static_cast<unsigned char>(c) >= 0x20, "a control byte served", line);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view received(reinterpret_cast<const char*>(data),
                                  std::min(size, vask::kReceiveBufferSize));
  const auto line = vask::RequestLine(received);
  if (line) {
    Require(received.substr(0, line->size()) == *line, "the line is no prefix of the receive");
    Require(line->find_first_of(std::string_view("\r\0", 2)) == std::string_view::npos,
            "a CR or NUL inside the line");
  } else {
    Require(received.find('\r') == std::string_view::npos, "a CR but no line");
  }

  vask::fuzz::FuzzGateway fg;
  for (vask::PortRecord* record : {&fg.state.com1Client, &fg.state.com3Client}) {
    CheckingServices services;
    vask::HandleReceived(fg.gateway, services, *record, received);
    const auto sends = fg.sockets.Take();
    Require(sends.size() + static_cast<std::size_t>(services.served) <= 1, "two answers");
    for (const std::string& reply : sends) Require(vask::fuzz::IsReplyLine(reply), "broken", reply);
    const bool servable = line && vask::IsServableLine(*line) && !line->starts_with('q');
    Require(services.served == (servable ? 1 : 0), "a servable line not served, or the reverse");
  }
  return 0;
}
