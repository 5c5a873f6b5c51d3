/*
 * Ends a dialog's run from any thread through a hidden window, and tests whether a window can be
 * opened at all. Exit records the code and posts a message; the thread that made the hidden window
 * takes it and ends the main dialog with that code.
 */
#include "ui/win32/win32_session.h"

#include "platform/win32_failure.h"
#include "ui/win32/win32_api.h"

namespace vask::ui::win32 {
namespace {

constexpr wchar_t kEndClass[] = L"VaskEndRun";
constexpr UINT kEndRunMessage = WM_APP + 1;

}  // namespace

struct EndRun {
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages sent while the window is being created arrive before its user data is set; they
    // take the default here.
    if (message != kEndRunMessage) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    auto* app = reinterpret_cast<Win32Application*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (app != nullptr) app->windows_.EndDialog(app->windows_.MainWindow(), app->code_.load());
    return 0;
  }
};

Win32Application::Win32Application(Win32WindowSystem& windows) : windows_(windows) {
  WNDCLASSEXW endClass{};
  endClass.cbSize = sizeof endClass;
  endClass.lpfnWndProc = EndRun::Proc;
  endClass.hInstance = ::GetModuleHandleW(nullptr);
  endClass.lpszClassName = kEndClass;
  ::RegisterClassExW(&endClass);
  endWindow_ = ::CreateWindowExW(0, kEndClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 endClass.hInstance, nullptr);
  ::SetWindowLongPtrW(endWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32Application::~Win32Application() {
  // Windows lets only the thread that made a window destroy it, so this runs on the dialog's
  // thread.
  if (endWindow_ != nullptr) ::DestroyWindow(endWindow_);
}

// Only the first end counts: an exit command after Exit must not change the status. The
// message waits in the dialog thread's queue until its run takes it.
void Win32Application::Exit(int code) {
  if (exiting_.exchange(true)) return;
  // Stored before the post, so that the end window's procedure reads this code and not the initial
  // 0.
  code_.store(code);
  ::PostMessageW(endWindow_, kEndRunMessage, 0, 0);
}

Result<void> Win32Session::DesktopAnswers() {
  const HWND probe = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                       ::GetModuleHandleW(nullptr), nullptr);
  if (probe == nullptr) {
    constexpr std::string_view kNoWindow = "no window can be opened on this desktop";
    const DWORD error = ::GetLastError();  // Wine without a display leaves none
    return error == 0 ? Failure{std::string(kNoWindow)} : Win32Failure(error, kNoWindow);
  }
  ::DestroyWindow(probe);
  return {};
}

}  // namespace vask::ui::win32
