#pragma once
// Everything one gateway works on: its state, its slots and the platform layers beneath it.
#include "bus/serial_bus.h"
#include "core/state/application.h"
#include "core/state/clock.h"
#include "core/state/gateway_state.h"
#include "core/state/socket_layer.h"
#include "slots/slot_context.h"

namespace vask {

struct Gateway {
  GatewayState& state;
  SlotContext& slots;
  SerialBus& bus;
  Clock& clock;
  SocketLayer& sockets;
  Application& app;
};

}  // namespace vask
