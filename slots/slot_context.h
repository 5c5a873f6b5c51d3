#pragma once
#include <atomic>
#include <cstdint>

#include "bus/serial_bus.h"
#include "slots/settings_store.h"
#include "slots/slot_io_store.h"
#include "slots/slot_selection.h"
#include "state/slot_table.h"

namespace vask {

// What the slot operations work on.
struct SlotContext {
  SerialBus& bus;
  SlotSelection& selection;  // the only way a slot is selected on bus
  SlotTable& table;
  SlotIoStore& store;
  SettingsStore& settings;
  const std::atomic<std::int32_t>& backplanePort;  // COM number of the slot bus

  ComPort Port() const {
    return static_cast<ComPort>(backplanePort.load(std::memory_order_relaxed));
  }
};

}  // namespace vask
