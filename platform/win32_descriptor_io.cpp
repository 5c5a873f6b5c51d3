/*
 * Reads, writes and seeks on C runtime descriptors through the Windows handle beneath each one, so
 * the runtime's text translation has no part. Reads and writes may move fewer bytes than asked.
 */
#include <io.h>
#include <windows.h>

#include <algorithm>

#include "platform/descriptor_io.h"
#include "platform/win32_failure.h"

namespace vask {
namespace {

// One call moves at most what a DWORD counts; the callers loop for the rest.
DWORD CountOf(std::size_t size) {
  // Capped before the cast: a size of exactly 4 GiB would otherwise become 0.
  return static_cast<DWORD>(std::min<std::size_t>(size, 0x40000000));
}

HANDLE HandleOf(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

}  // namespace

Result<std::size_t> ReadSome(int fd, std::span<char> bytes) {
  DWORD got = 0;
  if (::ReadFile(HandleOf(fd), bytes.data(), CountOf(bytes.size()), &got, nullptr)) return got;
  const DWORD error = ::GetLastError();
  // A pipe whose writer has closed fails here; it is reported as 0 bytes, the end of input.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return std::size_t{0};
  return Win32Failure(error);
}

Result<std::size_t> WriteSome(int fd, std::span<const char> bytes) {
  DWORD written = 0;
  if (::WriteFile(HandleOf(fd), bytes.data(), CountOf(bytes.size()), &written, nullptr)) {
    return written;
  }
  return LastWin32Failure();
}

bool IsTerminal(int fd) {
  return ::_isatty(fd) != 0;
}

Result<void> SeekTo(int fd, std::int64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  if (!::SetFilePointerEx(HandleOf(fd), to, nullptr, FILE_BEGIN)) return LastWin32Failure();
  return {};
}

}  // namespace vask
