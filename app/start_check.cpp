/*
 * Tries out what the gateway needs at start-up and writes one line per finding, without serving
 * anyone. RunStartCheck goes through the serial ports, the listen addresses and the files in turn,
 * and passes one Report to each check. A check that fails does not stop the later ones, so a
 * single run shows all the problems. Only a failure changes the exit code; a warning marks
 * something the gateway can run without.
 */
#include "app/start_check.h"

#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <variant>

#include "bus/bus_factory.h"
#include "bus/bus_options.h"
#include "platform/diagnostics.h"
#include "platform/exit_codes.h"
#include "platform/line_writer.h"
#include "platform/regular_file.h"
#include "platform/replacement_file.h"
#include "platform/restartable_socket_layer.h"
#include "ports/com_ports.h"
#include "slots/slot_io_store.h"
#include "state/service_ports.h"

namespace vask::app {
namespace {

// Writes the findings as they come and remembers whether one was a failure. Once set, failed_ is
// never cleared, so later good findings cannot hide an earlier failure.
class Report {
 public:
  explicit Report(std::ostream& out) : out_(out) {}
  void Ok(const std::string& what) { out_ << "ok       " << what << "\n"; }
  void Warn(const std::string& what) { out_ << "warning  " << what << "\n"; }
  void Fail(const std::string& what) {
    out_ << "FAILED   " << what << "\n";
    failed_ = true;
  }
  // Also writes the closing line, so it is to be called once, after the last check.
  int Code() const {
    out_ << (failed_ ? "vask-gateway could not start as configured\n"
                     : "vask-gateway can start as configured\n");
    return failed_ ? kCannotServe : kEndedAsAsked;
  }

 private:
  std::ostream& out_;
  bool failed_ = false;
};

// What a COM port is made of, for the report: "sim", "sim:FILE" or its devices.
std::string Describe(const BackendChoice& choice, ComPort port) {
  if (const auto* sim = std::get_if<SimSource>(&choice)) {
    return sim->file.empty() ? "sim" : "sim:" + sim->file;
  }
  const auto& tty = std::get<tty::TtyConfig>(choice);
  // COM3 has a single device, while the backplane has one per slot.
  if (port == 3) return tty.com3Device;
  std::string devices;
  for (std::size_t slot = 0; slot < tty.slots.size(); ++slot) {
    // Slots without a device are left out: devices on slots 1 and 3 give "slot 1 /dev/ttyUSB0,
    // slot 3 /dev/ttyUSB1".
    if (!tty.slots[slot]) continue;
    if (!devices.empty()) devices += ", ";
    devices += "slot " + std::to_string(slot) + " " + tty.slots[slot]->device;
  }
  return devices;
}

// Really opens the port, so a missing device or one held by another process shows up here. It is
// closed again only after a successful open.
void CheckCom(SerialBus& bus, ComPort port, const BackendChoice& choice, Report& report) {
  const std::string name = "COM" + std::to_string(port) + " (" + Describe(choice, port) + ")";
  const BusResult result = bus.Open_Com(port, kComBaud, 8, 0, 0);
  if (result != bus_result::kOk) {
    report.Fail(name + " does not open: " + BusResultText(result));
    return;
  }
  bus.Close_Com(port);
  report.Ok(name + " opens");
}

// A socket bound to the address and closed again.
Result<void> BindOnce(SocketLayer& sockets, std::uint32_t address, std::uint16_t port) {
  // Closes the socket whether or not the bind worked, and keeps the bind's result across the
  // close, so the address is released before the next check.
  const Result<SocketHandle> s = sockets.CreateStreamSocket();
  if (!s) return s.Why();
  const Result<void> bound = sockets.Bind(*s, address, port);
  sockets.Close(*s);
  return bound;
}

// The cast to 16 bits loses nothing, because option parsing keeps both the moved service ports and
// the status port within 1 to 65535.
void CheckBind(SocketLayer& sockets, std::uint32_t address, int port, const std::string& what,
               Report& report) {
  const std::string where = Ipv4Text(address) + ":" + std::to_string(port);
  const Result<void> bound = BindOnce(sockets, address, static_cast<std::uint16_t>(port));
  if (!bound) {
    report.Fail(what + " cannot listen on " + where + ": " + bound.Error());
  } else {
    report.Ok(what + " can listen on " + where);
  }
}

// Opened as the gateway opens it, for reading and then for writing: a missing file is made
// by vask-slotio init; anything else in its place (a FIFO, a folder, a device) cannot be used.
void CheckSlotIo(const std::filesystem::path& path, Report& report) {
  const std::string what = "SlotIO.io " + path.string();
  const Result<UniqueFd> file = OpenRegularFile(path, O_RDONLY);
  // Joins opening and measuring into one result, so the tests below see the error of whichever
  // step failed first.
  const Result<std::uint64_t> size = file ? FileSize(*file) : file.Why();
  // Only a missing file gets a warning, in line with GatewayRuntime::Create, which warns about it
  // and goes on. Any other error is a failure.
  if (!size && size.ErrorCode() == ENOENT) {
    report.Warn(what + ": " + size.Error() +
                " (the gateway runs, but stored slot data cannot be read or written until it "
                "exists; make it with vask-slotio init " +
                path.string() + ")");
    return;
  }
  if (!size) {
    report.Fail(what + ": " + size.Error() + "; the gateway takes only a regular file there");
    return;
  }
  // Tried apart from reading, so that a file with read permission only is told from one that
  // cannot be used at all.
  if (const Result<UniqueFd> writable = OpenRegularFile(path, O_RDWR); !writable) {
    report.Warn(what + " can be read but not written: " + writable.Error() +
                " (stored slot data cannot be changed)");
    return;
  }
  // Only a file that is too short is reported; a longer one passes.
  if (*size < static_cast<std::uint64_t>(kSlotIoFileSize)) {
    report.Warn("SlotIO.io " + path.string() + " has " + std::to_string(*size) +
                " bytes, fewer "
                "than " +
                std::to_string(kSlotIoFileSize));
    return;
  }
  report.Ok("SlotIO.io " + path.string() + " can be read and written");
}

// An unwritable folder is a warning and leaves the exit code at success.
void CheckWritableFolder(const std::filesystem::path& file, const std::string& what,
                         Report& report) {
  if (const Result<void> writable = CanReplace(file); !writable) {
    report.Warn(what + " " + file.string() + ": its folder is not writable: " + writable.Error());
    return;
  }
  report.Ok(what + " " + file.string() + " can be written");
}

// Unlike the settings file, a trace that cannot be opened counts as a failure. The mode 0640
// applies if the open creates the file: the owner may write, the group may read, others have no
// access.
void CheckTrace(const std::filesystem::path& trace, Report& report) {
  if (const Result<UniqueFd> file = OpenForAppending(trace, 0640); !file) {
    report.Fail("--trace " + trace.string() + ": " + file.Error());
    return;
  }
  report.Ok("--trace " + trace.string() + " can be written");
}

}  // namespace

int RunStartCheck(const Options& options, std::ostream& out) {
  Report report(out);
  // The causes that the serial backends give (no such device, held by process N) belong with
  // the findings they explain.
  diag::RedirectTo(&out);
  // Without a bus there is no port to open, so both COM checks are skipped, but the network and
  // file checks below still run.
  Result<std::unique_ptr<SerialBus>> bus = MakeBus(options.backplane, options.serial);
  if (!bus) {
    report.Fail("serial backends: " + bus.Error());
  } else {
    CheckCom(**bus, 1, options.backplane, report);
    CheckCom(**bus, 3, options.serial, report);
  }
  RestartableSocketLayer sockets;  // as the gateway binds
  for (const ServicePort* listener : kListenerPorts) {
    // The label keeps the service number while the bind uses the moved one: with an offset of 100,
    // port 10000 is reported as listening on port 10100.
    CheckBind(sockets, options.network.bindAddress, listener->tcpPort + options.network.portOffset,
              "port " + std::to_string(listener->tcpPort), report);
  }
  if (options.views.statusHttp) {
    CheckBind(sockets, options.views.statusHttp->ipv4, options.views.statusHttp->port,
              "--status-http", report);
  }
  CheckSlotIo(options.slotIo, report);
  CheckWritableFolder(options.settings, "settings", report);
  if (!options.views.trace.empty()) CheckTrace(options.views.trace, report);
  // Ends the redirection before returning, since the stream belongs to the caller and may not
  // outlive this call for long.
  diag::RedirectTo(nullptr);
  return report.Code();
}

}  // namespace vask::app
