#pragma once
// The serial contract on real serial ports. COM3 is one device; the backplane (COM1) is a map
// from slot to device, and ChangeSlotToB5X picks the device that the next COM1 exchanges use.
//
// Thread-safe: one mutex is held for a whole call, so a Close_Com from another thread waits for
// a running exchange (at most its timeout) instead of closing the fd under its poll().
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bus/serial_bus.h"
#include "bus/tty/line_options.h"
#include "bus/tty/tty_config.h"
#include "bus/tty/tty_line.h"
#include "bus/tty/tty_reports.h"
#include "bus/tty/wire_frame.h"
#include "platform/stop_signal.h"

namespace vask::tty {

class TtyBus final : public SerialBus {
 public:
  explicit TtyBus(const TtyConfig& config);

  // COM1 opens every mapped device and fails, with none left open, if one of them fails.
  BusResult Open_Com(ComPort port, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t parity,
                     std::uint8_t stopBits) override;
  BusResult Change_Config(ComPort port, std::uint32_t baud, std::uint8_t dataBits,
                          std::uint8_t parity, std::uint8_t stopBits) override;
  BusResult Send_Receive_Cmd(ComPort port, std::string_view command, std::span<char> reply,
                             std::uint16_t timeoutMs, std::uint16_t option,
                             std::uint16_t& written) override;
  BusResult Close_Com(ComPort port) override;
  Result<void> CancelExchanges() override { return stop_.Request(); }
  void ChangeSlotToB5X(std::uint8_t slot) override;

 private:
  struct Route {
    std::size_t line = 0;  // index into the backplane's lines
    std::optional<Address> address;
    bool silent = false;  // its module did not answer the last exchange
  };
  struct Port {
    bool open = false;
    std::vector<TtyLine> lines;     // one per distinct device
    std::vector<Absence> absences;  // per line
    // What the last Change_Config gave every line, packed; 0 when a line did not take it or the
    // port has opened or closed since. Read without the mutex: asked the same again,
    // Change_Config has nothing to do, and a request takes the lock once, for its exchange.
    std::atomic<std::uint64_t> configured{0};
  };
  // Where an exchange goes, and what has been said about who answers there.
  struct Destination {
    TtyLine* line = nullptr;
    Framing framing;
    Absence* absence = nullptr;  // the line's device
    bool* silent = nullptr;      // COM3's device, or the selected slot's module
  };
  Port* PortFor(ComPort port);
  // Change_Config's work, when the settings differ from what the port's lines last took.
  [[gnu::cold]] BusResult Reconfigure(Port* state, const LineSettings& settings);
  // The destination of an exchange on port, or the result that refuses it.
  BusResult Target(ComPort port, std::uint16_t option, Destination& to);
  // Room for command framed, the buffer grown to the longest command yet: allocated once, not
  // per exchange.
  std::span<char> WireFor(std::string_view command);
  // Tells the operator when a device goes or comes back, or a module falls silent or answers.
  void Report(ComPort port, const Destination& to, BusResult result, std::uint16_t timeoutMs);

  StopSignal stop_;  // outside the mutex: it must reach an exchange that holds it
  std::mutex mutex_;
  Port backplane_;
  Port com3_;
  std::array<std::optional<Route>, 8> routes_;
  std::uint8_t selectedSlot_ = 0;
  bool com3Silent_ = false;
  std::vector<char> wire_;  // the running exchange's frame
};

}  // namespace vask::tty
