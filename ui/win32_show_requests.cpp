// A second start on Windows finds the running window by its title and brings it forward
// itself: the running window has nothing to listen to.
#include <windows.h>

#include "platform/wide_text.h"
#include "ui/resources.h"
#include "ui/show_requests.h"

namespace vask::ui {

Result<ShowRequests> ShowRequests::Listen(const std::filesystem::path&) {
  return ShowRequests(UniqueFd(), {});
}

int ShowRequests::Take() {
  return 0;
}

Result<void> AskToShow(const std::filesystem::path&) {
  const HWND window = ::FindWindowW(nullptr, WideOf(kDialogTitle).c_str());
  if (window == nullptr) return Failure{"no window titled " + std::string(kDialogTitle)};
  ::ShowWindow(window, SW_RESTORE);
  ::SetForegroundWindow(window);
  return {};
}

}  // namespace vask::ui
