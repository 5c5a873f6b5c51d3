/*
 * Turns Windows error codes into failures. LastWin32Failure reads the thread's error and hands it
 * to Win32Failure, which pairs the code with its text.
 */
#include "platform/win32_failure.h"

#include <windows.h>

#include <array>

#include "platform/wide_text.h"

namespace vask {

std::string Win32ErrorText(unsigned long error) {
  std::array<wchar_t, 512> text{};
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                       0, text.data(), static_cast<DWORD>(text.size()), nullptr);
  std::wstring_view message(text.data(), length);
  // A failed lookup gives length 0, so message is empty and the number serves instead: code 99999
  // without a text reads "Windows error 99999".
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.remove_suffix(1);
  }
  if (message.empty()) return "Windows error " + std::to_string(error);
  return Utf8Of(message);
}

Failure Win32Failure(unsigned long error, std::string_view what) {
  return Prefixed(what, {Win32ErrorText(error), static_cast<int>(error)});
}

Failure LastWin32Failure(std::string_view what) {
  return Win32Failure(::GetLastError(), what);
}

}  // namespace vask
