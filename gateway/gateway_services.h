#pragma once
// The services behind the two client ports: the extended and controller commands on port
// 10000, the pass-through on port 10003.
#include "gateway/worker_loop.h"

namespace vask {

class GatewayServices final : public RequestServices {
 public:
  explicit GatewayServices(Gateway& gateway) : gateway_(gateway) {}
  void ServeBackplane(PortRecord& record, std::string_view line) override;
  void ServePassThrough(PortRecord& record, std::string_view line) override;

 private:
  Gateway& gateway_;
};

}  // namespace vask
