#pragma once
// The one owner of the slot selection: it selects slots on the platform and knows the client's
// choice, the slot the window marks and the slot the backplane exchanges reach now. The worker
// makes every change; the UI thread and the status page read.
#include <atomic>
#include <cstdint>

#include "bus/serial_bus.h"

namespace vask {

class SlotSelection {
 public:
  explicit SlotSelection(SerialBus& bus) : bus_(bus) {}
  SlotSelection(const SlotSelection&) = delete;
  SlotSelection& operator=(const SlotSelection&) = delete;

  // The client's choice (the slot selection command): currentSlot and displaySlot, selected
  // at once. slot: 0..7.
  void ChooseClientSlot(int slot);
  // A module query or a channel replay reaches this slot next; the client's choice stays.
  void Probe(int slot);
  // The client's choice again, after other slots have been probed.
  void ReturnToClientSlot();
  // The network starts: no slot is marked until the client chooses one.
  void ClearDisplaySlot();

  // The scan's own queries of a module (its name, its firmware) run inside one of these: they
  // reach whichever slot was probed, and the status page does not count them as the clients'.
  class ProbeExchange {
   public:
    explicit ProbeExchange(SlotSelection& selection) : selection_(selection) {
      selection_.probing_ = true;
    }
    ~ProbeExchange() { selection_.probing_ = false; }
    ProbeExchange(const ProbeExchange&) = delete;
    ProbeExchange& operator=(const ProbeExchange&) = delete;

   private:
    SlotSelection& selection_;
  };
  bool ProbeRunning() const { return probing_.load(); }

  int CurrentSlot() const { return currentSlot_.load(); }  // 0 until the client chooses
  int DisplaySlot() const { return displaySlot_.load(); }  // -1: none chosen since start
  // The slot that the next backplane exchange reaches: the last one selected on the platform,
  // whichever rule selected it.
  int PlatformSlot() const { return platformSlot_.load(); }

 private:
  void Select(int slot);

  SerialBus& bus_;
  std::atomic<std::int32_t> currentSlot_{0};
  std::atomic<std::int32_t> displaySlot_{-1};
  std::atomic<std::int32_t> platformSlot_{0};  // the backends start with slot 0 selected
  std::atomic<bool> probing_{false};
};

}  // namespace vask
