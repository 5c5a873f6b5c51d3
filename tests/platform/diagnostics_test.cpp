#include "platform/diagnostics.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vask::diag
