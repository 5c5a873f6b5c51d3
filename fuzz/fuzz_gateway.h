#pragma once
// A whole gateway for fuzz targets, on doubles that cost no system calls where they can: the
// simulated controller without delays, a socket layer that records what each send carried, a
// clock that stands still, and SlotIO.io and the settings file in a fresh temporary folder.
// Every record write is checked to stay inside one record of a slot's block, every slot
// selection to name one of the eight slots.
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bus/forwarding_bus.h"
#include "bus/sim/sim_bus.h"
#include "context/gateway_context.h"
#include "gateway/gateway_services.h"
#include "platform/record_file.h"
#include "slots/settings_store.h"
#include "slots/slot_context.h"
#include "slots/slot_io_store.h"

namespace vask::fuzz {

// Ends the fuzzer with a message when an invariant does not hold; libFuzzer keeps the input.
[[noreturn]] void Violated(std::string_view what, std::string_view detail);
void Require(bool holds, std::string_view what, std::string_view detail = {});

// A reply line: exactly one CR, at its end, and no LF.
bool IsReplyLine(std::string_view bytes);

// A fresh folder under /dev/shm (or the temporary folder), removed with its files at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

class SendLog final : public SocketLayer {
 public:
  // No listener: the fuzzed paths start after admission.
  Result<SocketHandle> CreateStreamSocket() override { return SystemFailure(ENOTSUP); }
  Result<void> Bind(SocketHandle, std::uint32_t, std::uint16_t) override {
    return SystemFailure(ENOTSUP);
  }
  Result<void> Listen(SocketHandle, int) override { return SystemFailure(ENOTSUP); }
  Result<AcceptedPeer> Accept(SocketHandle) override { return SystemFailure(ENOTSUP); }
  void Close(SocketHandle) override {}
  int PollReadable(SocketHandle) override { return 0; }
  void WaitReady(std::span<const SocketHandle>, std::span<const SocketHandle>, int) override {}
  bool PeerHungUp(SocketHandle) override { return false; }
  Result<void> EnableKeepAlive(SocketHandle, std::chrono::seconds, std::chrono::seconds, int,
                               std::chrono::milliseconds) override {
    return {};
  }
  long Send(SocketHandle s, std::span<const char> bytes) override;
  long SendNow(SocketHandle s, std::span<const char> bytes) override { return Send(s, bytes); }
  long Receive(SocketHandle, std::span<char>) override { return -1; }
  std::string HostName() override { return {}; }
  std::vector<std::uint32_t> ResolveIPv4(const std::string&) override { return {}; }
  std::vector<std::uint32_t> InterfaceIPv4() override { return {}; }

  std::vector<std::string> Take();  // the sends since the last call

 private:
  std::vector<std::string> sends_;
};

class StillClock final : public Clock {
 public:
  std::uint32_t TickMs() override { return 1000; }
  WallTime LocalTime() override { return {12, 0, 0}; }
  MonotonicTime Now() override { return {}; }
  UtcTime UtcNow() override { return {}; }
  void PauseMs(std::uint32_t) override {}
};

class FuzzApplication final : public Application {
 public:
  void Exit(int) override { exited_ = true; }
  bool ExitRequested() const override { return exited_; }

 private:
  bool exited_ = false;
};

// Holds every slot selection to the backplane's slots.
class CheckedSlotBus final : public ForwardingBus {
 public:
  using ForwardingBus::ForwardingBus;
  void ChangeSlotToB5X(std::uint8_t slot) override;
};

// The real record files, with every write held to one whole record of a slot's block and to
// the file's size.
class CheckedRecordFiles final : public RecordFileSystem {
 public:
  explicit CheckedRecordFiles(std::size_t fileSize) : fileSize_(fileSize) {}
  Result<std::unique_ptr<RecordFile>> OpenExisting(const std::filesystem::path& path) override;

 private:
  SystemRecordFileSystem files_;
  std::size_t fileSize_;
};

// Every slot's records end by byte 33600.
inline constexpr std::size_t kSlotIoSize = 33600;

struct FuzzGateway {
  FuzzGateway();

  // Hands the bytes to the worker's receive step on the record's port, line by line until the
  // application is ending, and checks after each line what the gateway sent and what the slot
  // state holds.
  void Receive(PortRecord& record, std::string_view bytes);
  void CheckAnswer();
  void CheckSlotState() const;

  ScratchDir dir;
  StillClock clock;
  sim::SimBus sim;
  CheckedSlotBus bus{sim};
  SendLog sockets;
  FuzzApplication app;
  GatewayState state;
  SlotTable table;
  SlotSelection selection{bus};
  CheckedRecordFiles files{kSlotIoSize};
  SlotIoStore store;
  SettingsStore settings;
  SlotContext slots;
  Gateway gateway;
  GatewayServices services{gateway};
};

}  // namespace vask::fuzz
