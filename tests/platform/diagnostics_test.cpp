/*
 * Checks the text of diagnostics as CapturedDiagnostics collects it: the program's name, the
 * level, then the formatted message, one line each. FailureReport writes through the same path as
 * warnings, so its tests read the same captured text.
 */
#include "platform/diagnostics.h"

#include <gtest/gtest.h>

#include "platform/failure_report.h"
#include "tests/support/captured_diagnostics.h"

namespace vask::diag {
namespace {

TEST(Diagnostics, EachReportIsOneLineWithItsLevel) {
  test::CapturedDiagnostics captured;
  Error("COM{}: cannot open {}", 3, "/dev/ttyUSB9");
  Warning("slot {}", 2);
  Info("back");
  EXPECT_EQ(captured.Text(),
            "vask-gateway: error: COM3: cannot open /dev/ttyUSB9\n"
            "vask-gateway: warning: slot 2\n"
            "vask-gateway: info: back\n");
}

// A request that fails again and again must not write a line each time.
TEST(FailureReport, TellsEachCauseOnceUntilTheOperationSucceeds) {
  test::CapturedDiagnostics captured;
  FailureReport report("cannot write SlotIO.io /d/SlotIO.io");
  for (const char* reason : {"Read-only file system", "Read-only file system",
                             "No space left on device", "No space left on device"}) {
    // Four failures give two lines: a reason is told when it differs from the one before.
    report.Failed(reason);
  }
  report.Succeeded();
  // The success in between makes a reason already told count as new, which gives the third line.
  report.Failed("No space left on device");
  EXPECT_EQ(
      captured.Text(),
      "vask-gateway: warning: cannot write SlotIO.io /d/SlotIO.io: Read-only file system\n"
      "vask-gateway: warning: cannot write SlotIO.io /d/SlotIO.io: No space left on device\n"
      "vask-gateway: warning: cannot write SlotIO.io /d/SlotIO.io: No space left on device\n");
}

}  // namespace
}  // namespace vask::diag
