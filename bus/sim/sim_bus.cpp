/*
 * Plays the controller described by a SimConfig. An exchange checks that its port is open, finds
 * the answering device from the selected slot or the COM3 speed, and then yields a configured
 * failure, an answer or silence. Port states and the selected slot are used under the mutex, but
 * pauses run after it is released, so closing a port need not wait for them. A cancel works
 * through the stop signal and does not take this mutex.
 */
#include "bus/sim/sim_bus.h"

#include "bus/reply_text.h"

#include <algorithm>

namespace vask::sim {
namespace {

std::optional<std::string> AnswerOf(const SimDevice& device, const SimModule* module,
                                    const std::string& command) {
  // A configured reply comes first, so it can replace the built-in name and firmware answers of a
  // module.
  if (auto it = device.replies.find(command); it != device.replies.end()) return it->second;
  if (module != nullptr && command == "$00M") return "!00" + module->name;
  if (module != nullptr && command == "$00F") return "!00" + module->firmware;
  return device.other;
}

// A real line waits out the whole timeout before it reports silence or a cut-off reply.
bool CostsTheTimeout(BusResult result) {
  return result == bus_result::kNoReply || result == bus_result::kIncomplete;
}

BusResult FailedResult(const SimDevice& device, const std::string& command) {
  // An entry for the exact command wins even when it is kOk, so one command can succeed on a
  // device whose general result is a failure.
  if (auto it = device.results.find(command); it != device.results.end()) return it->second;
  return device.result;
}

}  // namespace

SimBus::SimBus(SimConfig config) : config_(std::move(config)) {}

BusResult SimBus::Open_Com(ComPort port, std::uint32_t baud, std::uint8_t, std::uint8_t,
                           std::uint8_t) {
  std::lock_guard lock(mutex_);
  PortState* state = Port(port);
  if (state == nullptr) return bus_result::kOpenFailed;
  const BusResult refusal = port == 1 ? config_.backplaneOpenResult : config_.com3.openResult;
  // A refused open leaves the port's earlier state as it was.
  if (refusal != bus_result::kOk) return refusal;
  *state = {true, baud};
  return bus_result::kOk;
}

BusResult SimBus::Change_Config(ComPort port, std::uint32_t baud, std::uint8_t, std::uint8_t,
                                std::uint8_t) {
  std::lock_guard lock(mutex_);
  PortState* state = Port(port);
  if (state == nullptr || !state->open) return bus_result::kNotOpen;
  state->baud = baud;
  return bus_result::kOk;
}

BusResult SimBus::Send_Receive_Cmd(ComPort port, std::string_view command, std::span<char> reply,
                                   std::uint16_t timeoutMs, std::uint16_t, std::uint16_t& written) {
  if (reply.empty()) return bus_result::kNoReply;
  // Emptied at the start, so that the failure returns below leave an empty text.
  reply[0] = '\0';
  written = 0;
  // Without realistic timing Sleep does not consult the stop signal, so this test is what ends
  // exchanges begun after a cancel.
  if (stop_.Requested()) return bus_result::kNoReply;
  std::unique_lock lock(mutex_);
  const PortState* state = Port(port);
  if (state == nullptr || !state->open) return bus_result::kNotOpen;
  const std::string text(command);

  const SimDevice* device = DeviceFor(port);
  const bool realistic = config_.realisticTiming;
  if (device == nullptr) {
    lock.unlock();
    Sleep(realistic, timeoutMs);
    return bus_result::kNoReply;
  }
  if (const BusResult failure = FailedResult(*device, text); failure != bus_result::kOk) {
    lock.unlock();
    if (CostsTheTimeout(failure)) Sleep(realistic, timeoutMs);
    return failure;
  }

  // DeviceFor has found a device, so for port 1 the slot number is in range and the slot is
  // filled. The mutex is still held, so the selection cannot have changed in between.
  const auto* module =
      port == 1 ? &*config_.slots[static_cast<std::size_t>(selectedSlot_)] : nullptr;
  const std::optional<std::string> answer = AnswerOf(*device, module, text);
  const std::uint32_t delay = device->delayMs;
  lock.unlock();
  // An answer due exactly at the timeout still counts: with a timeout of 100, a delay of 100 is
  // delivered and 101 ends as kNoReply.
  if (!answer || delay > timeoutMs) {
    Sleep(realistic, timeoutMs);
    return bus_result::kNoReply;
  }
  if (!Sleep(realistic, delay)) return bus_result::kNoReply;  // the program is ending
  StoreReply(*answer, reply);
  // Counts the answer before StoreReply cuts it. The cap prevents wrapping: 70000 characters give
  // 65535, not 4464.
  written = static_cast<std::uint16_t>(std::min<std::size_t>(answer->size(), 0xFFFF));
  return bus_result::kOk;
}

bool SimBus::Sleep(bool realistic, std::uint32_t ms) const {
  return !realistic || ms == 0 || stop_.PauseMs(ms);
}

BusResult SimBus::Close_Com(ComPort port) {
  std::lock_guard lock(mutex_);
  if (PortState* state = Port(port)) state->open = false;
  return bus_result::kOk;
}

void SimBus::ChangeSlotToB5X(std::uint8_t slot) {
  std::lock_guard lock(mutex_);
  // The number is stored unchecked. DeviceFor tests the range, so slot 9 behaves like an empty
  // slot and stays silent.
  selectedSlot_ = slot;
}

const SimDevice* SimBus::DeviceFor(ComPort port) const {
  // A wrong speed shows up as silence, not as an error of its own: a port at 9600 gets no reply
  // from a device set to 115200.
  if (port == 3) return com3_.baud == config_.com3.baud ? &config_.com3 : nullptr;
  if (selectedSlot_ < 0 || selectedSlot_ >= static_cast<int>(config_.slots.size())) return nullptr;
  const auto& module = config_.slots[static_cast<std::size_t>(selectedSlot_)];
  return module ? &*module : nullptr;
}

SimBus::PortState* SimBus::Port(ComPort port) {
  return port == 1 ? &backplane_ : port == 3 ? &com3_ : nullptr;
}
const SimBus::PortState* SimBus::Port(ComPort port) const {
  return port == 1 ? &backplane_ : port == 3 ? &com3_ : nullptr;
}

}  // namespace vask::sim
