#include "bus/tty/tty_line.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "bus/tty/tty_speed.h"

namespace vask::tty {
namespace {

// Longer replies are cut; no caller keeps more than a fraction of this.
constexpr std::size_t kMaxReply = 1024;

bool SameSettings(const LineSettings& a, const LineSettings& b) {
  return a.baud == b.baud && a.dataBits == b.dataBits && a.parity == b.parity &&
         a.stopBits == b.stopBits;
}

LineReply ReadLine(SerialDevice& device, const WaitLimit& limit) {
  LineReply reply;
  std::array<char, 256> chunk{};
  for (;;) {
    const DeviceRead got = device.Read(chunk, limit);
    if (got.result == bus_result::kNoReply) {
      return {reply.text.empty() ? bus_result::kNoReply : bus_result::kIncomplete, {}};
    }
    if (got.result != bus_result::kOk) return {got.result, {}};
    const std::string_view part(chunk.data(), got.count);
    const std::size_t cr = part.find('\r');
    const std::string_view text = part.substr(0, cr);
    reply.text.append(text.substr(0, kMaxReply - std::min(kMaxReply, reply.text.size())));
    if (cr != std::string_view::npos) return reply;  // bytes after the CR belong to nobody
    // A device that never stops sending keeps every read ready: the deadline still ends it.
    if (SteadyClock::now() >= limit.deadline) return {bus_result::kIncomplete, {}};
  }
}

}  // namespace

int RemainingMs(Deadline deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

BusResult CheckSettings(const LineSettings& settings) {
  if (!LineSpeedIndex(settings.baud)) return bus_result::kBadSpeed;
  const bool dataOk = settings.dataBits >= 5 && settings.dataBits <= 8;
  const bool parityOk = settings.parity <= 2;
  const bool stopOk = settings.stopBits == 0 || settings.stopBits == 2;
  return dataOk && parityOk && stopOk ? bus_result::kOk : bus_result::kBadLineSettings;
}

std::unique_ptr<SerialDevice> TtyLine::OpenDevice(const LineSettings& settings) {
  OpenedDevice opened = OpenSerialDevice(path_, options_, settings, lockDir_);
  problem_ = std::move(opened.why);
  return std::move(opened.device);
}

BusResult TtyLine::Open(const LineSettings& asked) {
  Close();
  const LineSettings settings = OpeningSettings(options_, asked);
  if (const BusResult check = CheckSettings(settings); check != bus_result::kOk) return check;
  device_ = OpenDevice(settings);
  if (!device_) return bus_result::kOpenFailed;
  settings_ = settings;
  programmed_ = true;
  open_ = true;
  return bus_result::kOk;
}

BusResult TtyLine::Configure(const LineSettings& asked) {
  if (!open_) return bus_result::kNotOpen;
  const LineSettings settings = ChangedSettings(options_, asked);
  if (const BusResult check = CheckSettings(settings); check != bus_result::kOk) return check;
  // The device keeps its settings from one exchange to the next: programming the same ones
  // again costs three system calls a request and changes nothing.
  if (device_ && programmed_ && SameSettings(settings, settings_)) return bus_result::kOk;
  BusResult result = bus_result::kOk;
  if (device_) {
    const DeviceResult applied = device_->Apply(settings);
    if (applied.result == bus_result::kDeviceGone) {
      device_.reset();  // the re-open applies the new settings
      result = bus_result::kDeviceGone;
    } else if (applied.result != bus_result::kOk) {
      programmed_ = false;  // the device may have taken part of the refused change
      return applied.result;
    }
  }
  settings_ = settings;
  programmed_ = true;  // or, with the device gone, its re-open applies them
  return result;
}

void TtyLine::Close() {
  if (device_) device_->DiscardOutput();
  device_.reset();
  open_ = false;
}

LineReply TtyLine::Exchange(std::string_view frame, std::uint16_t timeoutMs,
                            const StopSignal* stop) {
  if (!open_) return {bus_result::kNotOpen, {}};
  const WaitLimit limit{SteadyClock::now() + std::chrono::milliseconds(timeoutMs), stop};
  if (!device_) device_ = OpenDevice(settings_);
  if (!device_) return {bus_result::kDeviceGone, {}};

  LineReply reply;
  reply.result = device_->DiscardInput();
  if (reply.result == bus_result::kOk) reply.result = device_->Write(frame, limit);
  if (reply.result == bus_result::kOk) reply = ReadLine(*device_, limit);
  if (reply.result == bus_result::kDeviceGone) device_.reset();
  return reply;
}

}  // namespace vask::tty
