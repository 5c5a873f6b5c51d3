/*
 * Runs the device's side of the line on its own thread. Start makes the wire before the thread,
 * and Serve cuts the incoming bytes into lines at each CR and passes them to Handle, which records
 * the command and plays its script. Received and ReleaseLate run on the test's thread and meet
 * Handle through mutex_ and changed_, which guard received_ and held_.
 */
#include "tests/support/played_device.h"

#include <array>
#include <chrono>
#include <cstdio>

namespace vask::test {
namespace {

constexpr auto kPatience = std::chrono::seconds(10);  // only a broken backend waits this long

// Adds up the byte values and keeps the low eight bits as two hex digits: "AB" is 65 + 66 = 131,
// so "83". An offset of 1 turns that into "84", which no longer fits the text.
std::string Checksum(std::string_view text, int offset = 0) {
  int sum = offset;
  for (const char c : text) sum += static_cast<unsigned char>(c);
  std::array<char, 3> hex{};
  std::snprintf(hex.data(), hex.size(), "%02X", sum & 0xFF);
  return hex.data();
}

}  // namespace

PlayedDevice::PlayedDevice(WireMaker makeWire, DeviceSpec spec)
    : makeWire_(std::move(makeWire)), spec_(std::move(spec)) {}

PlayedDevice::~PlayedDevice() {
  Stop();
}

void PlayedDevice::Start() {
  wire_ = makeWire_();
  thread_ = std::thread([this] { Serve(); });
}

void PlayedDevice::Stop() {
  if (!thread_.joinable()) return;
  // The order matters: Stop wakes a thread blocked in Read or Pause, join waits for it, and only
  // then may the wire it uses be destroyed.
  wire_->Stop();
  thread_.join();
  wire_.reset();
}

void PlayedDevice::Vanish() {
  Stop();
}

void PlayedDevice::Return() {
  Start();
}

void PlayedDevice::Serve() {
  std::string pending;
  while (const std::optional<DeviceWire::Chunk> chunk = wire_->Read()) {
    pending += chunk->bytes;
    // A chunk may end inside a command or hold several: "A\rB" handles "A" and keeps "B" for the
    // next chunk. A command counts as sent at the speed of the chunk that brought its CR.
    for (std::size_t cr; (cr = pending.find('\r')) != std::string::npos;) {
      Handle(pending.substr(0, cr), chunk->baud);
      pending.erase(0, cr + 1);
    }
  }
}

void PlayedDevice::Handle(const std::string& line, std::uint32_t baud) {
  if (spec_.baud != 0 && baud != spec_.baud) return;
  std::string command = line;
  if (spec_.checksum) {
    // The size test comes first, since size() - 2 would wrap around on a shorter line. "AB83"
    // passes and leaves the command "AB"; a line that does not fit is dropped unrecorded.
    if (line.size() < 2 ||
        Checksum(line.substr(0, line.size() - 2)) != line.substr(line.size() - 2)) {
      return;
    }
    command.resize(line.size() - 2);
  }
  {
    // Released before the script runs, because kLate takes the same mutex again.
    std::lock_guard lock(mutex_);
    received_.push_back(command);
  }
  changed_.notify_all();
  const auto it = spec_.scripts.find(command);
  if (it == spec_.scripts.end()) return;
  const Script& script = it->second;
  const std::string reply = script.answer + (spec_.checksum ? Checksum(script.answer) : "");
  switch (script.act) {
    case Act::kAnswer:
      return wire_->Write(reply + "\r");
    case Act::kPieces:
      wire_->Write(reply.substr(0, reply.size() / 2));
      if (wire_->Pause(5)) wire_->Write(reply.substr(reply.size() / 2) + "\r");
      return;
    case Act::kSlow:
      if (wire_->Pause(kSlowMs)) wire_->Write(reply + "\r");
      return;
    case Act::kLate: {
      std::lock_guard lock(mutex_);
      // Appended, so several held answers go out together at one ReleaseLate.
      held_ += reply + "\r";
      changed_.notify_all();
      return;
    }
    case Act::kSilent:
      return;
    case Act::kBadChecksum:
      return wire_->Write(script.answer + Checksum(script.answer, 1) + "\r");
    case Act::kNoCr:
      return wire_->Write(reply);
  }
}

std::vector<std::string> PlayedDevice::Received(std::size_t count) const {
  std::unique_lock lock(mutex_);
  // After the wait runs out, the commands that did arrive are still returned, so the caller has to
  // check how many there are.
  changed_.wait_for(lock, kPatience, [&] { return received_.size() >= count; });
  return received_;
}

void PlayedDevice::ReleaseLate() {
  std::string bytes;
  {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kPatience, [&] { return !held_.empty(); });
    // Emptying held_ under the lock makes the next ReleaseLate wait for a new answer, and the
    // write then runs without blocking Handle.
    bytes.swap(held_);
  }
  wire_->WriteDelivered(bytes);
}

}  // namespace vask::test
