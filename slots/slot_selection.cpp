/*
 * Routes client choices, probes and returns through Select, so the recorded platform slot follows
 * each bus change.
 */
#include "slots/slot_selection.h"

namespace vask {

void SlotSelection::ChooseClientSlot(int slot) {
  currentSlot_ = slot;
  displaySlot_ = slot;
  Select(slot);
}

void SlotSelection::Probe(int slot) {
  Select(slot);
}

void SlotSelection::ReturnToClientSlot() {
  Select(currentSlot_);
}

void SlotSelection::ClearDisplaySlot() {
  displaySlot_ = -1;
}

// The platform takes the slot's low 8 bits.
void SlotSelection::Select(int slot) {
  const auto selected = static_cast<std::uint8_t>(slot);
  bus_.ChangeSlotToB5X(selected);
  // Records the narrowed value: 257 would be kept as 1.
  platformSlot_ = selected;
}

}  // namespace vask
