/*
 * Warns only when the reason differs from the last one told: A, A, B, A gives three warnings.
 */
#include "platform/failure_report.h"

#include "platform/diagnostics.h"

namespace vask {

void FailureReport::Failed(std::string_view reason) {
  {
    std::lock_guard lock(mutex_);
    if (told_ == reason) return;
    told_ = reason;
  }
  diag::Warning("{}: {}", what_, reason);
}

void FailureReport::Succeeded() {
  std::lock_guard lock(mutex_);
  told_.clear();
}

}  // namespace vask
