#pragma once
// SIGINT, SIGTERM and SIGHUP during start-up. They are blocked from the first line of main and
// taken by the serving loop once the gateway serves; until then a thread of this watch takes
// them, so that a start-up that waits (for an address, a device, a file) still ends on them.
#include <atomic>
#include <thread>

namespace vask::app {

class StartupSignalWatch {
 public:
  StartupSignalWatch();  // the shutdown signals must already be blocked
  // Stops watching; a signal that arrives afterwards waits, blocked, for the serving loop.
  ~StartupSignalWatch();
  StartupSignalWatch(const StartupSignalWatch&) = delete;
  StartupSignalWatch& operator=(const StartupSignalWatch&) = delete;

 private:
  void Run();

  std::atomic<bool> done_{false};
  std::thread thread_;  // last: it starts once done_ exists
};

}  // namespace vask::app
