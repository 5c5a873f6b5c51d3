#include "app/runtime.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "bus/bus_factory.h"
#include "platform/diagnostics.h"
#include "platform/exit_codes.h"
#include "platform/line_writer.h"
#include "platform/shutdown_signals.h"

namespace vask::app {

int CannotStart(const std::string& why) {
  StandardError().Write(std::string(kStandardErrorPrefix) + why);
  return kUsageError;
}

void EndBeforeServing(int code) {
  diag::Drain(views::kLastWordsMs);
  std::_Exit(code);
}

Result<std::unique_ptr<GatewayRuntime>> GatewayRuntime::Create(const Options& options,
                                                               Application* window) {
  Result<std::unique_ptr<SerialBus>> bus = MakeBus(options.backplane, options.serial);
  if (!bus) return Failure{bus.Error()};
  for (const std::string& problem : DeviceProblems(options.backplane, options.serial)) {
    diag::Warning("{}", problem);
  }
  std::error_code ignored;
  if (!std::filesystem::exists(options.slotIo, ignored)) {
    // Not fatal: the store answers with errors until the file is there.
    diag::Warning("no SlotIO.io at {}; stored slot data cannot be read or written until it exists",
                  options.slotIo.string());
  }
  auto runtime = std::make_unique<GatewayRuntime>(options, std::move(*bus), window);
  if (const Result<void> started = runtime->views_.Start(); !started) return started.Why();
  return runtime;
}

GatewayRuntime::GatewayRuntime(const Options& options, std::unique_ptr<SerialBus> bus,
                               Application* window)
    : network_(options.network),
      bus_(std::move(bus)),
      views_(options.views, *bus_, sockets_, clock_, state_, table_, selection_),
      selection_(views_.Bus()),
      store_(options.slotIo),
      settings_(options.settings),
      slots_{views_.Bus(), selection_, table_, store_, settings_, state_.backplanePort},
      log_(state_.messageBoard, StandardOutput(),
           [this](const std::vector<std::string>& lines) { views_.AddLogLines(lines); }),
      processApp_([this] { LastWords(); }),
      app_(window != nullptr ? *window : processApp_),
      gateway_{state_, slots_, views_.Bus(), clock_, views_.Sockets(), app_, views_.Events()},
      services_(gateway_),
      service_(gateway_, services_, network_, AfterQuit(window)) {}

std::function<void()> GatewayRuntime::AfterQuit(const Application* window) {
  // Headless, a gateway that serves nobody must end, so that whoever runs it can start it
  // again; the window stays.
  if (window != nullptr) return {};
  return [this] { processApp_.Exit(kEndedAsAsked); };
}

void GatewayRuntime::Start(const std::function<void()>& beforeServing) {
  log_.Follow();
  service_.Start([this, &beforeServing] {
    log_.PrintNew();
    if (beforeServing) beforeServing();
  });
}

void GatewayRuntime::ServeUntilSignal() {
  // The log follows the board on the workers' threads. This thread waits for the end, and
  // tells the warnings held back from a storm once their interval is over: it looks once an
  // interval, and once a second while some are held, so that an idle gateway hardly wakes.
  const std::chrono::milliseconds interval(diag::kLimitIntervalMs);
  const std::chrono::milliseconds held(1000);
  while (!AwaitShutdownSignal(diag::HoldsBack() ? held : interval)) {
    diag::ReportHeld();
  }
}

void GatewayRuntime::Shutdown() {
  service_.Stop();
  processApp_.Exit(kEndedAsAsked);
}

void GatewayRuntime::LastWords() {
  log_.PrintNew();
  log_.Drain(views::kLastWordsMs);
  diag::Drain(views::kLastWordsMs);
  views_.DrainTrace(views::kLastWordsMs);
}

}  // namespace vask::app
