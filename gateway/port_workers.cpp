#include "gateway/port_workers.h"

#include <system_error>

#include "platform/diagnostics.h"

namespace vask {
namespace {

// Which worker of which gateway the calling thread is.
struct WorkerIdentity {
  const PortWorkers* workers = nullptr;
  std::size_t index = 0;
};
thread_local WorkerIdentity tCurrentWorker;

}  // namespace

void PortWorkers::Start(Work work) {
  StopAll();
  ending_ = kNobody;
  for (std::size_t i = 0; i < kCount; ++i) {
    stops_[i] = std::stop_source();
    running_[i] = true;
  }
  for (std::size_t i = 0; i < kCount; ++i) {
    try {
      threads_[i] = std::thread([this, i, work] { Run(i, work); });
    } catch (const std::system_error&) {
      for (std::size_t j = i; j < kCount; ++j) running_[j] = false;
      StopAll();
      throw;
    }
  }
}

void PortWorkers::Run(std::size_t index, const Work& work) {
  tCurrentWorker = {this, index};
  work(ports_[index], stops_[index].get_token());
  const std::lock_guard lock(mutex_);
  running_[index] = false;
  changed_.notify_all();
}

void PortWorkers::StopAll() {
  bool any = false;
  for (const std::thread& t : threads_) any = any || t.joinable();
  if (!any) return;
  CancelExchanges();
  StopAndWake(kNobody);
  for (std::thread& t : threads_) {
    if (t.joinable()) t.join();
  }
}

bool PortWorkers::EndOthers() {
  const std::size_t caller = Caller();
  std::unique_lock lock(mutex_);
  if (ending_ != kNobody && ending_ != caller) {
    // Both would wait for the other: the first keeps the end, and this one leaves.
    if (caller != kNobody) stops_[caller].request_stop();
    return false;
  }
  if (ending_ == caller && caller != kNobody) return true;  // the others are gone already
  ending_ = caller;
  StopAndWake(caller);
  lock.unlock();
  CancelExchanges();
  lock.lock();
  changed_.wait(lock, [this, caller] {
    for (std::size_t i = 0; i < kCount; ++i) {
      if (i != caller && running_[i]) return false;
    }
    return true;
  });
  return true;
}

// Every stop is asked before the wake, which ends every worker's wait from then on.
void PortWorkers::StopAndWake(std::size_t except) {
  bool asked = false;
  for (std::size_t i = 0; i < kCount; ++i) {
    if (i != except && stops_[i].request_stop()) asked = true;
  }
  if (asked && wake_) wake_();
}

void PortWorkers::CancelExchanges() {
  if (const Result<void> cancelled = bus_.CancelExchanges(); !cancelled) {
    diag::Warning("the end waits for the running exchange: {}", cancelled.Error());
  }
}

std::size_t PortWorkers::Caller() const {
  return tCurrentWorker.workers == this ? tCurrentWorker.index : kNobody;
}

}  // namespace vask
