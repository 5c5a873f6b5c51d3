// vask-gateway: serves ports 10000, 10002 and 10003 until a quit request, an exit command or
// SIGINT/SIGTERM/SIGHUP ends it.
#include <csignal>
#include <iostream>
#include <variant>

#include "app/options.h"
#include "app/runtime.h"

int main(int argc, char** argv) {
  vask::app::BlockShutdownSignals();
  // A log reader that goes away must not take the gateway with it.
  std::signal(SIGPIPE, SIG_IGN);

  const auto parsed = vask::app::ParseOptions(argc, argv, std::cout, std::cerr);
  if (const auto* end = std::get_if<vask::app::EndAtOnce>(&parsed)) return end->code;

  const auto created = vask::app::GatewayRuntime::Create(std::get<vask::app::Options>(parsed));
  if (!created) {
    std::cerr << "vask-gateway: " << created.Error() << "\n";
    return 2;
  }
  vask::app::GatewayRuntime& runtime = **created;
  runtime.Start();
  runtime.ServeUntilSignal();
  runtime.Shutdown();
}
