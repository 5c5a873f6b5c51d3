// The instance lock on Windows: a named mutex for the lock's name, held while the process
// lives, and the lock file beside it only for the holder's line. A top-level window with the
// dialog's title in another process is a running instance too, as the original rule has it.
#include <windows.h>

#include <functional>

#include "platform/regular_file.h"
#include "platform/wide_text.h"
#include "platform/win32_failure.h"
#include "platform/win32_handle.h"
#include "ui/resources.h"
#include "ui/single_instance.h"

namespace vask::ui {
namespace {

// The session's namespace; the file's name and a hash of its whole path keep it within the
// length a name may have and apart from the same name in another folder.
std::wstring MutexName(const std::filesystem::path& path) {
  const std::size_t hash = std::hash<std::wstring>{}(path.lexically_normal().wstring());
  return L"Local\\" + path.filename().wstring() + L"-" + std::to_wstring(hash);
}

bool TitledWindowElsewhere() {
  const HWND window = ::FindWindowW(nullptr, WideOf(kDialogTitle).c_str());
  if (window == nullptr) return false;
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  return owner != ::GetCurrentProcessId();
}

}  // namespace

// The user's own temporary folder is private to the user already.
std::filesystem::path InstanceLockFolder(const char* runtimeDir) {
  if (runtimeDir != nullptr && std::filesystem::path(runtimeDir).is_absolute()) return runtimeDir;
  std::error_code ignored;
  return std::filesystem::temp_directory_path(ignored) / "vask-gateway";
}

Result<InstanceLock> InstanceLock::Claim(const std::filesystem::path& path) {
  std::error_code made;
  std::filesystem::create_directories(path.parent_path(), made);
  if (made)
    return Failure{path.parent_path().string() + ": cannot make the folder: " + made.message(),
                   made.value()};
  const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, MutexName(path).c_str());
  if (mutex == nullptr) return LastWin32Failure(path.string() + ": cannot make the lock");
  const bool taken = ::GetLastError() == ERROR_ALREADY_EXISTS || TitledWindowElsewhere();
  return InstanceLock(OwnedHandle(reinterpret_cast<NativeHandle>(mutex)), path,
                      taken ? InstanceClaim::HeldElsewhere : InstanceClaim::Claimed);
}

std::optional<InstanceOwner> InstanceLock::ReadOwner(const std::filesystem::path& path) {
  const Result<std::string> text = ReadRegularFile(path, 256);
  if (!text) return std::nullopt;
  return ParseInstanceOwner(*text);
}

Result<void> InstanceLock::Describe(const InstanceOwner& owner) {
  if (!lock_.Valid()) return Failure{"holds no lock"};
  const std::string line = InstanceOwnerLine(owner) + "\n";
  const Win32Handle file(::CreateFileW(file_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return LastWin32Failure("cannot write the lock file");
  DWORD written = 0;
  if (!::WriteFile(file.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
      written != line.size()) {
    return LastWin32Failure("cannot write the lock file");
  }
  return {};
}

}  // namespace vask::ui
