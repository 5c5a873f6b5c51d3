// Files through CreateFileW with wide paths, handed on as C runtime descriptors so that a
// UniqueFd owns them as it owns a POSIX one. Every file is shared for reading, writing and
// deletion, as a POSIX file is, and no handle is inherited by a child process.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/line_writer.h"
#include "platform/regular_file.h"
#include "platform/win32_failure.h"
#include "platform/win32_handle.h"

namespace vask {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

DWORD AccessOf(int flags) {
  switch (flags & (O_WRONLY | O_RDWR)) {
    case O_WRONLY:
      return GENERIC_WRITE;
    case O_RDWR:
      return GENERIC_READ | GENERIC_WRITE;
    default:
      return GENERIC_READ;
  }
}

// The descriptor owns the handle from here on: closing it closes the handle.
Result<UniqueFd> DescriptorOf(Win32Handle handle, int flags) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle.Get()), flags | _O_BINARY);
  if (fd < 0) return SystemFailure(errno, "no descriptor for the file");
  handle.Release();
  return UniqueFd(fd);
}

HANDLE HandleOf(const UniqueFd& file) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(file.Get()));
}

}  // namespace

Result<UniqueFd> OpenRegularFile(const std::filesystem::path& path, int flags) {
  // A folder opens only with backup semantics: it is refused before it fails as "access denied".
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Failure{"not a regular file"};
  }
  Win32Handle file(::CreateFileW(path.c_str(), AccessOf(flags), kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return LastWin32Failure();
  if (::GetFileType(file.Get()) != FILE_TYPE_DISK) return Failure{"not a regular file"};
  return DescriptorOf(std::move(file), flags & (O_WRONLY | O_RDWR));
}

Result<std::uint64_t> FileSize(const UniqueFd& file) {
  LARGE_INTEGER size{};
  if (!file.Valid() || !::GetFileSizeEx(HandleOf(file), &size)) return LastWin32Failure();
  return static_cast<std::uint64_t>(size.QuadPart);
}

// Windows gives a new file the folder's permissions: mode has no part there.
Result<UniqueFd> CreateNewFile(const std::filesystem::path& path, unsigned) {
  Win32Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return LastWin32Failure();
  return DescriptorOf(std::move(file), _O_WRONLY);
}

Result<UniqueFd> OpenForAppending(const std::filesystem::path& path, unsigned) {
  Win32Handle file(::CreateFileW(path.c_str(), FILE_APPEND_DATA, kShareAll, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return LastWin32Failure();
  return DescriptorOf(std::move(file), _O_WRONLY | _O_APPEND);
}

}  // namespace vask
