#include "views/status_page.h"

#include <dlfcn.h>

#include <filesystem>

#include "platform/printable.h"
#include "platform/socket_layer.h"
#include "state/com_state_text.h"
#include "state/service_ports.h"

namespace vask::views {
namespace {

nlohmann::json CountsJson(const ExchangeCounts& c) {
  return {{"requests", c.requests},
          {"timeouts", c.timeouts},
          {"errors", c.errors},
          {"medianMs", c.medianMs ? nlohmann::json(*c.medianMs) : nlohmann::json(nullptr)}};
}

nlohmann::json ComJson(const GatewayState& state, const ServicePort& port) {
  const std::int32_t value = state.comState[port.stateIndex].load();
  const char* text = ComStateText(value);
  return {{"state", text != nullptr ? text : ""}, {"value", value}};
}

// Called by the module's threads: nothing may throw across into its copy of the C++ library.
int WriteStatusJson(void* context, void* reply, VaskStatusHttpWrite write) {
  try {
    const std::string body = StatusJson(*static_cast<const StatusSources*>(context)).dump();
    write(reply, body.data(), body.size());
    return 1;
  } catch (...) {
    return 0;
  }
}

struct StatusHttpModule {
  decltype(&vask_status_http_start) start = nullptr;
  decltype(&vask_status_http_stop) stop = nullptr;
};

// The module sits at its place relative to the program's folder. It stays loaded until the
// process ends: the libraries it brings register exit handlers of their own.
Result<StatusHttpModule> LoadStatusHttpModule() {
  std::error_code failed;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  const std::filesystem::path path = program.parent_path() / VASK_STATUS_HTTP_MODULE;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) return Failure{dlerror()};
  StatusHttpModule module;
  module.start = reinterpret_cast<decltype(module.start)>(dlsym(handle, kStatusHttpStartSymbol));
  module.stop = reinterpret_cast<decltype(module.stop)>(dlsym(handle, kStatusHttpStopSymbol));
  if (module.start == nullptr || module.stop == nullptr) {
    return Failure{path.string() + ": not the status page's module"};
  }
  return module;
}

}  // namespace

void LogTail::Add(const std::vector<std::string>& lines) {
  std::lock_guard lock(mutex_);
  for (const std::string& line : lines) {
    lines_.push_back(line);
    if (lines_.size() > capacity_) lines_.pop_front();
  }
}

std::vector<std::string> LogTail::Lines() const {
  std::lock_guard lock(mutex_);
  return {lines_.begin(), lines_.end()};
}

nlohmann::json StatusJson(const StatusSources& s) {
  const auto counts = s.counters.Snapshot();
  const int displaySlot = s.selection.DisplaySlot();
  nlohmann::json slots = nlohmann::json::array();
  for (int slot = 0; slot < slotCount; ++slot) {
    nlohmann::json row = CountsJson(counts[static_cast<std::size_t>(slot)]);
    row["slot"] = slot;
    row["name"] = Latin1ToUtf8(s.table.moduleName[SlotIndex(slot)].Get());
    row["marker"] = displaySlot == slot ? "Change to slot " + std::to_string(slot) : "";
    slots.push_back(std::move(row));
  }
  nlohmann::json log = nlohmann::json::array();
  for (const std::string& line : s.log.Lines()) log.push_back(Latin1ToUtf8(line));
  return {{"address", Latin1ToUtf8(s.state.localIpText.Get())},
          {"com1", ComJson(s.state, kBackplaneService)},
          {"com3", ComJson(s.state, kSerialService)},
          {"timer", Latin1ToUtf8(s.state.messageBoard.TimerText())},
          {"slots", std::move(slots)},
          {"com3Exchanges", CountsJson(counts[kCom3Row])},
          {"log", std::move(log)}};
}

StatusServer::StatusServer(StatusSources sources)
    : sources_(sources),
      pages_{&sources_, WriteStatusJson, StatusPageHtml().data(), StatusPageHtml().size()} {}

StatusServer::~StatusServer() {
  if (server_ != nullptr) stop_(server_);
}

Result<void> StatusServer::Start(std::uint32_t ipv4, int port) {
  const Result<StatusHttpModule> module = LoadStatusHttpModule();
  if (!module) return Failure{"--status-http: " + module.Error()};
  const std::string host = Ipv4Text(ipv4);
  server_ = module->start(&pages_, host.c_str(), port);
  if (server_ == nullptr) {
    return Failure{"--status-http: cannot listen on " + host + ":" + std::to_string(port)};
  }
  stop_ = module->stop;
  return {};
}

}  // namespace vask::views
