#pragma once
// Everything one gateway works on: its state, its slots and the platform layers beneath it.
#include "bus/serial_bus.h"
#include "context/connection_events.h"
#include "context/other_workers.h"
#include "platform/application.h"
#include "platform/clock.h"
#include "platform/socket_layer.h"
#include "slots/slot_context.h"
#include "state/gateway_state.h"

namespace vask {

struct Gateway {
  GatewayState& state;
  SlotContext& slots;
  SerialBus& bus;
  Clock& clock;
  SocketLayer& sockets;
  Application& app;
  ConnectionEvents& events = NoConnectionEvents();
  // Set by the service that runs the workers; none while one thread serves every port.
  OtherWorkers* otherWorkers = nullptr;
};

// True when the caller may act on every port: it serves them all, or the others have ended.
inline bool EndOtherWorkers(Gateway& gateway) {
  return gateway.otherWorkers == nullptr || gateway.otherWorkers->EndOthers();
}

}  // namespace vask
