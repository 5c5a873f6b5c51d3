#include "bus/tty/tty_line.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "bus/tty/tty_speed.h"

namespace vask::tty {
namespace {

// Reads up to the CR into buffer, each read into the chunk behind what is kept; the text kept
// is cut to the size of buffer less one chunk.
LineReply ReadLine(SerialDevice& device, std::span<char> buffer, std::size_t chunk,
                   WaitLimit& limit) {
  const std::size_t keepMax = buffer.size() - chunk;
  std::size_t kept = 0;
  for (;;) {
    const DeviceRead got = device.Read(buffer.subspan(kept, chunk), limit);
    if (got.result == bus_result::kNoReply) {
      return {kept == 0 ? bus_result::kNoReply : bus_result::kIncomplete, {}};
    }
    if (got.result != bus_result::kOk) return {got.result, {}};
    const char* part = buffer.data() + kept;
    const auto* cr = static_cast<const char*>(std::memchr(part, '\r', got.count));
    const auto text = cr != nullptr ? static_cast<std::size_t>(cr - part) : got.count;
    kept = std::min(keepMax, kept + text);
    if (cr != nullptr) return {bus_result::kOk, buffer.first(kept)};  // bytes after it: nobody's
    // A device that never stops sending keeps every read ready: the deadline still ends it.
    if (SteadyClock::now() >= limit.deadline) return {bus_result::kIncomplete, {}};
  }
}

}  // namespace

int RemainingMs(Deadline deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

[[gnu::hot]] int NextWaitMs(WaitLimit& limit) {
  const int first = limit.firstWaitMs;
  limit.firstWaitMs = -1;
  return first >= 0 ? first : RemainingMs(limit.deadline);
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
  if (device_ && programmed_ && settings == settings_) return bus_result::kOk;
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

[[gnu::hot]] LineReply TtyLine::Exchange(std::string_view frame, std::uint16_t timeoutMs,
                                         const StopSignal* stop) {
  if (!open_) return {bus_result::kNotOpen, {}};
  WaitLimit limit{SteadyClock::now() + std::chrono::milliseconds(timeoutMs), stop, timeoutMs};
  if (!device_) {
    device_ = OpenDevice(settings_);
    limit.firstWaitMs = -1;  // the open took its share of the time
  }
  if (!device_) return {bus_result::kDeviceGone, {}};

  LineReply reply;
  reply.result = device_->DiscardInput();
  if (reply.result == bus_result::kOk) reply.result = device_->Write(frame, limit);
  if (reply.result == bus_result::kOk) reply = ReadLine(*device_, received_, kReadChunk, limit);
  if (reply.result == bus_result::kDeviceGone) device_.reset();
  return reply;
}

}  // namespace vask::tty
