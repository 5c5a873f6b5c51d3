/*
 * Turns the two start-up choices into one SerialBus. The text overload parses both specs, the
 * backplane's first, and passes the choices to the other overload, which builds a backend per port
 * and joins the two in a RoutedBus, or uses a single simulator when both name the same source. The
 * first parse or load error stops the work and is returned. DeviceProblems stands apart: it builds
 * no bus and gathers warnings for the tty choices.
 */
#include "bus/bus_factory.h"

#include <filesystem>

#include "bus/bus_options.h"
#include "bus/routed_bus.h"
#include "bus/sim/sim_bus.h"
#include "bus/sim/sim_default.h"
#include "bus/sim/sim_file.h"
#include "bus/tty/device_check.h"
#include "bus/tty/tty_bus.h"

namespace vask {
namespace {

using MadeBus = Result<std::unique_ptr<SerialBus>>;

MadeBus MakeBackend(const BackendChoice& choice) {
  if (const auto* tty = std::get_if<tty::TtyConfig>(&choice)) {
    return std::make_unique<tty::TtyBus>(*tty);
  }
  // The variant has two alternatives, so a choice that is not a TtyConfig holds a SimSource.
  const std::string& file = std::get<SimSource>(choice).file;
  if (file.empty()) return std::make_unique<sim::SimBus>(sim::DefaultSimConfig());
  Result<sim::SimConfig> loaded = sim::LoadSimConfig(file);
  if (!loaded) return Failure{loaded.Error()};
  return std::make_unique<sim::SimBus>(std::move(*loaded));
}

std::filesystem::path Resolved(const std::string& file) {
  std::error_code ignored;
  // A file system error goes into the error code instead of being thrown.
  return std::filesystem::weakly_canonical(file, ignored);
}

// Both ports on one simulator source: one controller, so that its COM3 device is the same one.
bool SameSimulator(const BackendChoice& a, const BackendChoice& b) {
  const auto* simA = std::get_if<SimSource>(&a);
  const auto* simB = std::get_if<SimSource>(&b);
  if (simA == nullptr || simB == nullptr) return false;
  // An empty name means the built-in controller and is no path, so it matches just another empty
  // name.
  if (simA->file.empty() || simB->file.empty()) return simA->file == simB->file;
  return Resolved(simA->file) == Resolved(simB->file);
}

}  // namespace

Result<std::unique_ptr<SerialBus>> MakeBus(const BackendChoice& backplane,
                                           const BackendChoice& serial) {
  if (SameSimulator(backplane, serial)) return MakeBackend(backplane);
  MadeBus first = MakeBackend(backplane);
  if (!first) return first;
  MadeBus second = MakeBackend(serial);
  // Returning here also destroys the first backend, which is still owned by this function.
  if (!second) return second;
  return std::make_unique<RoutedBus>(std::move(*first), std::move(*second));
}

Result<std::unique_ptr<SerialBus>> MakeBus(std::string_view backplaneSpec,
                                           std::string_view serialSpec) {
  const Result<BackendChoice> backplane = ParseBackplaneOption(backplaneSpec);
  if (!backplane) return Failure{backplane.Error()};
  const Result<BackendChoice> serial = ParseSerialOption(serialSpec);
  if (!serial) return Failure{serial.Error()};
  return MakeBus(*backplane, *serial);
}

std::vector<std::string> DeviceProblems(const BackendChoice& backplane,
                                        const BackendChoice& serial) {
  std::vector<std::string> problems;
  for (const auto& [choice, port] : {std::pair{&backplane, "COM1"}, std::pair{&serial, "COM3"}}) {
    const auto* tty = std::get_if<tty::TtyConfig>(choice);
    if (tty == nullptr) continue;
    std::vector<std::string> more = tty::DeviceProblems(*tty, port);
    problems.insert(problems.end(), more.begin(), more.end());
  }
  return problems;
}

}  // namespace vask
