/*
 * Probes the serial devices that a TtyConfig names for its slots and com3, and returns what is
 * wrong as lines of text, an empty list when nothing is. Problems of a device get a line each,
 * while lock folder trouble is gathered over the whole loop.
 */
#include "bus/tty/device_check.h"

#include <algorithm>

#include "bus/tty/serial_device.h"
#include "platform/diagnostics.h"
#include "platform/result.h"

namespace vask::tty {
namespace {

std::vector<std::string> DevicesOf(const TtyConfig& config) {
  std::vector<std::string> devices;
  for (const auto& target : config.slots) {
    // Several slots may name the same device; listing it once keeps its problem from being
    // repeated for each slot.
    if (target && std::find(devices.begin(), devices.end(), target->device) == devices.end()) {
      devices.push_back(target->device);
    }
  }
  if (!config.com3Device.empty()) devices.push_back(config.com3Device);
  return devices;
}

}  // namespace

std::vector<std::string> DeviceProblems(const TtyConfig& config, std::string_view port) {
  std::vector<std::string> problems;
  int lockError = 0;
  for (const std::string& device : DevicesOf(config)) {
    // Opened and closed again at once; the line settings are left alone.
    const OpenedDevice probed = ProbeSerialDevice(device, config.lockDir);
    if (!probed.why.empty())
      problems.push_back(fmt::format("{}: {}: {}", port, device, probed.why));
    // Kept apart from `why`; only the last lock error survives, giving one line for the folder.
    if (probed.lockError != 0) lockError = probed.lockError;
  }
  if (lockError != 0) {
    problems.push_back(fmt::format("lock folder {}: {}; {}'s devices are used without lock files",
                                   config.lockDir.string(), ErrorText(lockError), port));
  }
  return problems;
}

}  // namespace vask::tty
