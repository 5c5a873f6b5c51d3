/*
 * Builds a gateway on test doubles, feeds it a stream of bytes and aborts the process when a check
 * fails. Receive fills the port record's request buffer and calls HandleNextLine; after each
 * handled line CheckAnswer empties the send log and goes on to the slot state. Slot selections and
 * record writes are checked earlier, inside the command that makes them, before they reach the
 * simulated bus or the file.
 */
#include "fuzz/fuzz_gateway.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "bus/sim/sim_default.h"
#include "gateway/worker_loop.h"
#include "state/service_ports.h"

namespace vask::fuzz {
namespace {

constexpr long kTextRecordSize = 32;
constexpr long kWordAreaStart = 30000;
constexpr int kBlock = 100;  // records per slot

// Record offset within a slot's block: 0 the slot's own record, 2..99 channels 1..98.
bool InBlock(long record, long base) {
  // With base 0, record 102 gives slot 1 and within 2, its channel 1; record 101 gives within 1
  // and is refused. The base test is needed because a record 100 below the base also gives within
  // 0.
  const long slot = (record - base) / kBlock;
  const long within = (record - base) % kBlock;
  return record >= base && slot < slotCount && (within == 0 || within >= 2);
}

// A write of count bytes at offset covers exactly one record that a slot operation addresses.
bool IsOneRecord(long offset, std::size_t count) {
  // Offset 3264 is record 102, channel 1 of slot 1; a text may be shorter than its record but must
  // start it.
  if (offset < kWordAreaStart) {
    return offset % kTextRecordSize == 0 && count <= kTextRecordSize &&
           InBlock(offset / kTextRecordSize, 0);
  }
  const long word = offset - kWordAreaStart;
  if (word % 2 != 0 || count != 2) return false;
  // Offset 32204 gives word 2204 and record 1102, channel 1 of slot 1. Below record 1000 only a
  // slot's own record passes: 100 does, 102 does not.
  const long record = word / 2;
  return record < 1000 ? record % kBlock == 0 && record < slotCount * kBlock
                       : InBlock(record, 1000);
}

class CheckedRecordFile final : public RecordFile {
 public:
  CheckedRecordFile(std::unique_ptr<RecordFile> file, std::size_t size)
      : file_(std::move(file)), size_(size) {}
  Result<void> Seek(long offset) override {
    offset_ = offset;
    return file_->Seek(offset);
  }
  Result<std::size_t> Read(std::span<char> bytes) override {
    Result<std::size_t> n = file_->Read(bytes);
    if (n) offset_ += static_cast<long>(*n);
    return n;
  }
  Result<std::size_t> Write(std::span<const char> bytes) override {
    Require(IsOneRecord(offset_, bytes.size()), "a write outside one record",
            std::to_string(offset_) + "+" + std::to_string(bytes.size()));
    Require(static_cast<std::size_t>(offset_) + bytes.size() <= size_, "a write past the end");
    return file_->Write(bytes);
  }
  Result<void> Flush() override { return file_->Flush(); }

 private:
  std::unique_ptr<RecordFile> file_;
  std::size_t size_;
  long offset_ = 0;
};

sim::SimConfig QuickController() {
  sim::SimConfig config = sim::DefaultSimConfig();
  config.realisticTiming = false;
  return config;
}

}  // namespace

void Violated(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "invariant violated: %.*s %.*s\n", static_cast<int>(what.size()),
               what.data(), static_cast<int>(detail.size()), detail.data());
  std::abort();
}

void Require(bool holds, std::string_view what, std::string_view detail) {
  if (!holds) Violated(what, detail);
}

bool IsReplyLine(std::string_view bytes) {
  // The empty test must come first: for no bytes, find gives npos and size() - 1 wraps round to
  // the same value, so they would pass.
  return !bytes.empty() && bytes.find('\r') == bytes.size() - 1 &&
         bytes.find('\n') == std::string_view::npos;
}

ScratchDir::ScratchDir() {
  const std::filesystem::path base =
      std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
  std::string pattern = (base / "vask-fuzz-XXXXXX").string();
  // mkdtemp replaces the six X in place, so pattern then holds the folder's name.
  if (::mkdtemp(pattern.data()) == nullptr) Violated("mkdtemp failed", pattern);
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code form reports a failed removal instead of throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

long SendLog::Send(SocketHandle, std::span<const char> bytes) {
  sends_.emplace_back(bytes.begin(), bytes.end());
  return static_cast<long>(bytes.size());
}

std::vector<std::string> SendLog::Take() {
  return std::exchange(sends_, {});
}

void CheckedSlotBus::ChangeSlotToB5X(std::uint8_t slot) {
  Require(IsSlot(slot), "a slot selected out of range", std::to_string(slot));
  ForwardingBus::ChangeSlotToB5X(slot);
}

Result<std::unique_ptr<RecordFile>> CheckedRecordFiles::OpenExisting(
    const std::filesystem::path& path) {
  auto file = files_.OpenExisting(path);
  if (!file) return file;
  return std::make_unique<CheckedRecordFile>(std::move(*file), fileSize_);
}

FuzzGateway::FuzzGateway()
    : sim(QuickController()),
      store(dir / "SlotIO.io", files),
      settings(dir / "settings.reg"),
      slots{bus, selection, table, store, settings, state.backplanePort},
      gateway{state, slots, bus, clock, sockets, app} {
  // The temporary stream closes at the end of this statement, so the full-size file is there
  // before the first request; later checks compare with that size.
  std::ofstream(dir / "SlotIO.io", std::ios::binary) << std::string(kSlotIoSize, '\0');
  state.backplanePort = 1;
  bus.Open_Com(1, 115200, 8, 0, 0);
  bus.Open_Com(3, 115200, 8, 0, 0);
  // Receive goes on only while active is 1, so both clients start connected; the handles are mere
  // numbers, which SendLog ignores.
  state.com1Client = {.tcpPort = kBackplaneTcpPort, .socketHandle = 5, .active = 1};
  state.com3Client = {.tcpPort = kSerialTcpPort, .socketHandle = 6, .active = 1};
  table.configState.fill(kConfigStartup);
}

void FuzzGateway::Receive(PortRecord& record, std::string_view bytes) {
  // As the worker takes them: a receive's worth while the client holds no line, each complete
  // line handled in turn.
  while (!app.ExitRequested() && record.active == 1) {
    if (HandleNextLine(gateway, services, record)) {
      CheckAnswer();
      continue;
    }
    // Tested after the held lines, so the last complete line is still handled once the input is
    // used up; an unfinished one stays in the record.
    if (bytes.empty()) return;
    const std::span<char> space = record.requests.ReceiveSpace();
    const std::size_t count = std::min(space.size(), bytes.size());
    std::copy_n(bytes.data(), count, space.data());
    record.requests.Received(count);
    bytes.remove_prefix(count);
  }
}

void FuzzGateway::CheckAnswer() {
  const std::vector<std::string> sends = sockets.Take();
  Require(sends.size() <= 1, "more than one reply to one request");
  for (const std::string& reply : sends) Require(IsReplyLine(reply), "a broken reply", reply);
  CheckSlotState();
}

void FuzzGateway::CheckSlotState() const {
  Require(IsSlot(selection.CurrentSlot()), "currentSlot out of range");
  Require(IsSlot(table.autoConfigSlot), "autoConfigSlot out of range");
  Require(selection.DisplaySlot() >= -1 && selection.DisplaySlot() < slotCount,
          "displaySlot out of range");
  Require(table.channelCursor >= 0 && table.channelCursor <= kMaxStoredChannel + 1,
          "channelCursor out of range");
  for (const std::uint16_t count : table.channelCount) {
    Require(count < table.channelStatus[0].size(), "channelCount beyond the status row");
  }
  std::error_code ec;
  // On an error file_size gives the largest value, so a file that has gone fails here too.
  Require(std::filesystem::file_size(store.Path(), ec) == kSlotIoSize, "SlotIO.io changed size");
}

}  // namespace vask::fuzz
