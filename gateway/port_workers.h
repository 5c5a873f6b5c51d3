#pragma once
// The workers of one gateway, a thread for each COM port, and the end they share: stopped
// together from outside, or ended by one of them when a command ends the gateway.
#include <array>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

#include "bus/serial_bus.h"
#include "context/other_workers.h"
#include "gateway/worker_loop.h"

namespace vask {

class PortWorkers final : public OtherWorkers {
 public:
  static constexpr std::size_t kCount = 2;
  using Work = std::function<void(const WorkerPorts& ports, std::stop_token stop)>;

  // wake ends the workers' pauses between passes (the socket layer's waits) until their next
  // start.
  PortWorkers(SerialBus& bus, std::function<void()> wake) : bus_(bus), wake_(std::move(wake)) {}
  ~PortWorkers() override { StopAll(); }
  PortWorkers(const PortWorkers&) = delete;
  PortWorkers& operator=(const PortWorkers&) = delete;

  // Runs work on a thread for each COM port: COM1 with ports 10000 and 10002, COM3 with port
  // 10003. Throws std::system_error when a thread cannot be made; the ones made are stopped.
  void Start(Work work);
  // Cuts the running exchanges short, which would hold a worker to their timeout, then stops
  // every worker, wakes it from its pause and waits for it. Nothing when none runs.
  void StopAll();
  bool EndOthers() override;

 private:
  static constexpr std::size_t kNobody = kCount;
  void Run(std::size_t index, const Work& work);
  void CancelExchanges();
  // Asks every worker but except (kNobody: every one) to stop, then wakes them if one was not
  // asked before. The asker wakes them, not a callback on the worker's stop token: removing
  // such a callback waits for it while it runs, and that wait loses its wake-up now and then in
  // the mingw-w64 runtime's atomic wait, so that a worker never ended.
  void StopAndWake(std::size_t except);
  std::size_t Caller() const;  // the calling worker's index; kNobody for any other thread

  SerialBus& bus_;
  std::function<void()> wake_;
  PortStateIndex com3Sweep_{0};
  std::array<WorkerPorts, kCount> ports_{
      WorkerPorts{kCom1WorkerListeners, kCom1WorkerClients, nullptr},
      WorkerPorts{kCom3WorkerPorts, kCom3WorkerPorts, &com3Sweep_}};
  std::array<std::stop_source, kCount> stops_{};
  std::array<std::thread, kCount> threads_{};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::array<bool, kCount> running_{};  // under mutex_
  std::size_t ending_ = kNobody;        // under mutex_: the worker that ends the others
};

}  // namespace vask
