#pragma once
// What the operator hears about a tty port on standard error: a failed open each time it
// happens, a device that goes away or stops answering once when it starts and once when it
// ends. Nothing is formatted while all is well.
#include <optional>
#include <string>
#include <string_view>

#include "bus/serial_bus.h"
#include "bus/tty/wire_frame.h"

namespace vask::tty {

// What has been said about one device while it is away.
struct Absence {
  bool gone = false;  // it vanished and has not been reached since
  std::string cause;  // the last reason reported why it cannot be opened again
};

// Who is talked to: COM3's device, or the module of one backplane slot.
struct Subject {
  std::string_view port;  // "COM1" or "COM3"
  int slot = -1;          // the backplane slot; -1 for COM3
  const std::string& path;
  std::optional<Address> address;
};

// An answer from a device that is present and answering: nothing to tell, nothing to change.
inline bool NothingToTell(BusResult result, const Absence& absence, bool silent) {
  return result == bus_result::kOk && !absence.gone && !silent;
}

void ReportOpenFailure(std::string_view port, const std::string& path, const std::string& why);

// absence belongs to the device (shared by the slots on one line), silent to the subject;
// problem is why the device's last re-open failed, empty when it did not.
void ReportExchange(const Subject& subject, BusResult result, std::uint16_t timeoutMs,
                    const std::string& problem, Absence& absence, bool& silent);

}  // namespace vask::tty
