/*
 * Decides at start-up whether this process may run, and tells others who holds the lock.
 * ClaimSingleInstance takes the lock and leaves a line about this process in the lock file; a
 * start that finds the lock held reads that line back to name the holder. InstanceOwnerLine writes
 * the form that ParseInstanceOwner reads, so a change to one needs the same change to the other.
 */
#include "ui/single_instance.h"

#include <charconv>

#include "platform/ipv4.h"
#include "platform/line_writer.h"
#include "platform/process.h"
#include "state/service_ports.h"
#include "ui/show_requests.h"

namespace vask::ui {
namespace {

// The number at the front of text, then text moved past it.
std::optional<long> TakeNumber(std::string_view& text) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A leading blank, a plus sign or a number too large for long is refused, and text then stays
  // where it was.
  if (error != std::errc() || end == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

bool TakePrefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

}  // namespace

InstanceOwner ThisInstance(std::uint32_t bindAddress, int portOffset) {
  InstanceOwner owner{ThisProcessId(), Ipv4Text(bindAddress), {}};
  // owner.ports has three places, so the port table must not grow beyond them. With offset 100, a
  // tcpPort of 10000 becomes 10100.
  for (std::size_t i = 0; i < kListenerPorts.size(); ++i) {
    owner.ports[i] = kListenerPorts[i]->tcpPort + portOffset;
  }
  return owner;
}

std::string InstanceOwnerLine(const InstanceOwner& owner) {
  std::string line = "pid=" + std::to_string(owner.pid) + " address=" + owner.address + " ports=";
  for (std::size_t i = 0; i < owner.ports.size(); ++i) {
    line += (i == 0 ? "" : ",") + std::to_string(owner.ports[i]);
  }
  return line;
}

std::optional<InstanceOwner> ParseInstanceOwner(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  InstanceOwner owner;
  std::optional<long> pid;
  // The prefix must go before the number is read. Zero and negative numbers name no process and
  // are refused.
  if (!TakePrefix(text, "pid=") || !(pid = TakeNumber(text)) || *pid <= 0) return std::nullopt;
  owner.pid = *pid;
  if (!TakePrefix(text, " address=")) return std::nullopt;
  const std::size_t addressEnd = text.find(' ');
  if (addressEnd == std::string_view::npos) return std::nullopt;
  owner.address = std::string(text.substr(0, addressEnd));
  text.remove_prefix(addressEnd);
  if (!ParseIpv4(owner.address)) return std::nullopt;
  if (!TakePrefix(text, " ports=")) return std::nullopt;
  for (std::size_t i = 0; i < owner.ports.size(); ++i) {
    if (i > 0 && !TakePrefix(text, ",")) return std::nullopt;
    const std::optional<long> port = TakeNumber(text);
    if (!port || *port < 0 || *port > 65535) return std::nullopt;
    owner.ports[i] = static_cast<int>(*port);
  }
  // Text after the third port makes the whole line invalid, so a longer list is not taken for its
  // first three.
  if (!text.empty()) return std::nullopt;
  return owner;
}

std::string AlreadyRunningText(const std::optional<InstanceOwner>& owner,
                               const std::filesystem::path& lockPath) {
  if (!owner) {
    return "already running for these ports (" + lockPath.string() +
           " names no pid yet); this start ends";
  }
  const auto port = [&](std::size_t i) { return std::to_string(owner->ports[i]); };
  return "already running as pid " + std::to_string(owner->pid) + " on " + owner->address +
         " ports " + port(0) + ", " + port(1) + " and " + port(2) + "; this start ends";
}

std::filesystem::path InstanceLockPath(const std::filesystem::path& folder, std::string_view title,
                                       std::uint32_t bindAddress, int portOffset) {
  return folder / ("vask-gateway-" + std::string(title) + "-" + Ipv4Text(bindAddress) + "-" +
                   std::to_string(portOffset) + ".lock");
}

bool ClaimSingleInstance(const std::filesystem::path& path, const InstanceOwner& self,
                         InstanceLock& lock, SecondStart second) {
  Result<InstanceLock> claimed = InstanceLock::Claim(path);
  if (!claimed) {
    StandardError().Write(std::string(kStandardErrorPrefix) +
                          "runs without the single-instance check: " + claimed.Error());
    return true;
  }
  if (claimed->State() == InstanceClaim::HeldElsewhere) {
    // A running instance without a window does not listen: there is nothing to bring forward.
    if (second == SecondStart::AsksToShow) (void)AskToShow(ShowRequestPath(path));
    // ReadOwner gives none while the holder's line is not whole; the message then names the lock
    // file instead of a pid.
    StandardError().Write(std::string(kStandardErrorPrefix) +
                          AlreadyRunningText(InstanceLock::ReadOwner(path), path));
    return false;
  }
  // The claim moves to the caller's object before anything is written, so it outlives this
  // function.
  lock = std::move(*claimed);
  // Without its line a second start still ends; it only cannot say which process runs.
  if (const Result<void> described = lock.Describe(self); !described) {
    StandardError().Write(std::string(kStandardErrorPrefix) + path.string() + ": " +
                          described.Error());
  }
  return true;
}

}  // namespace vask::ui
