/*
 * Turns exchange results into operator messages, keeping no state of its own. ReportExchange
 * compares each result with the caller's absence and silent, logs what changed, then updates them
 * for the next call. A vanished device returns early and leaves silent untouched, so a module
 * already reported as not answering isn't reported again once its device is back.
 * ReportOpenFailure has no such memory and logs on each call.
 */
#include "bus/tty/tty_reports.h"

#include "platform/diagnostics.h"

namespace vask::tty {
namespace {

bool Unanswered(BusResult result) {
  return result == bus_result::kNoReply || result == bus_result::kIncomplete ||
         result == bus_result::kBadChecksum;
}

std::string Why(BusResult result, std::uint16_t timeoutMs) {
  if (result == bus_result::kIncomplete) return "a reply without its CR";
  if (result == bus_result::kBadChecksum) return "a reply with a wrong checksum";
  return fmt::format("no reply within {} ms", timeoutMs);
}

// "COM3: the device on /dev/ttyUSB1" or "COM1 slot 3: the module on /dev/ttyUSB0 (address 05)".
std::string Who(const Subject& subject) {
  if (subject.slot < 0) return fmt::format("{}: the device on {}", subject.port, subject.path);
  std::string who =
      fmt::format("{} slot {}: the module on {}", subject.port, subject.slot, subject.path);
  if (subject.address) {
    who += fmt::format(" (address {}{})", (*subject.address)[0], (*subject.address)[1]);
  }
  return who;
}

}  // namespace

void ReportOpenFailure(std::string_view port, const std::string& path, const std::string& why) {
  diag::Error("{}: cannot open {}: {}", port, path, why);
}

void ReportExchange(const Subject& subject, BusResult result, std::uint16_t timeoutMs,
                    const std::string& problem, Absence& absence, bool& silent) {
  if (result == bus_result::kDeviceGone) {
    if (!absence.gone) {
      diag::Error("{}: {} has gone (unplugged?); the next exchange opens it again", subject.port,
                  subject.path);
    }
    absence.gone = true;
    // Once per cause: "no such device" while it is out, "held by process N" if another
    // program took it meanwhile.
    if (!problem.empty() && problem != absence.cause) {
      diag::Warning("{}: {} cannot be opened again: {}", subject.port, subject.path, problem);
      absence.cause = problem;
    }
    return;
  }
  // A missing or damaged reply still counts as reaching the device, so it ends an absence; other
  // failures, such as kWriteFailed, change neither absence nor silent.
  const bool reached = result == bus_result::kOk || Unanswered(result);
  if (absence.gone && reached) diag::Info("{}: {} is back", subject.port, subject.path);
  // Clears cause as well, so that the next absence reports even the same reason again.
  if (reached) absence = {};
  if (Unanswered(result) && !silent) {
    diag::Warning("{} does not answer ({})", Who(subject), Why(result, timeoutMs));
  }
  if (result == bus_result::kOk && silent) diag::Info("{} answers again", Who(subject));
  if (reached) silent = Unanswered(result);
}

}  // namespace vask::tty
