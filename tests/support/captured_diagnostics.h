#pragma once
// Catches what the gateway tells the operator on standard error, for as long as it lives.
#include <sstream>
#include <string>

#include "platform/diagnostics.h"

namespace vask::test {

class CapturedDiagnostics {
 public:
  CapturedDiagnostics() { diag::RedirectTo(&out_); }
  ~CapturedDiagnostics() { diag::RedirectTo(nullptr); }
  CapturedDiagnostics(const CapturedDiagnostics&) = delete;
  CapturedDiagnostics& operator=(const CapturedDiagnostics&) = delete;

  // Everything so far; read it once the reporting thread is done.
  std::string Text() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

}  // namespace vask::test
