/*
 * Reads and writes 32-bit settings directly in the Windows registry. Both directions first turn
 * the full key text into a wide subkey path under HKEY_LOCAL_MACHINE, then work through a handle
 * that closes itself on return. Reading reduces each failure to none, while Rewrite hands back its
 * cause. Neither uses the stored path or file-system pointer.
 */
#include <windows.h>

#include <string>

#include "platform/wide_text.h"
#include "platform/win32_failure.h"
#include "slots/settings_store.h"

namespace vask {
namespace {

constexpr std::string_view kLocalMachine = "HKEY_LOCAL_MACHINE\\";
constexpr REGSAM kReadWrite = KEY_READ | KEY_WRITE;  // 0x2001F
constexpr REGSAM kFullAccess = KEY_ALL_ACCESS;       // 0xF003F

// "HKEY_LOCAL_MACHINE\\A\\B" gives "A\\B"; a key under any other root gives none.
std::optional<std::wstring> SubKeyOf(std::string_view key) {
  // A key of exactly the 19-character prefix is refused too, since no subkey would be left.
  if (key.size() <= kLocalMachine.size()) return std::nullopt;
  // Registry key names ignore case, so the root is compared that way (TRUE); -1 means
  // NUL-terminated.
  if (CompareStringOrdinal(WideOf(key.substr(0, kLocalMachine.size())).c_str(), -1,
                           WideOf(kLocalMachine).c_str(), -1, TRUE) != CSTR_EQUAL) {
    return std::nullopt;
  }
  return WideOf(key.substr(kLocalMachine.size()));
}

// Owns one registry handle and closes it on every return path; a copy would close the same handle
// twice.
class OpenKey {
 public:
  OpenKey() = default;
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  ~OpenKey() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  HKEY* Out() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

SettingsStore::SettingsStore(std::filesystem::path path)
    : path_(std::move(path)), files_(nullptr), writeFailures_("cannot write the registry") {}

SettingsStore::SettingsStore(std::filesystem::path path, ReplacementFileSystem& files)
    : path_(std::move(path)), files_(&files), writeFailures_("cannot write the registry") {}

std::optional<std::uint32_t> SettingsStore::ReadDword(std::string_view key,
                                                      std::string_view name) const {
  const std::optional<std::wstring> subKey = SubKeyOf(key);
  if (!subKey) return std::nullopt;
  OpenKey opened;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey->c_str(), 0, kFullAccess, opened.Out()) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  DWORD value = 0;
  // Passed in as the buffer's capacity: a value longer than 4 bytes fails the query and reads as
  // none, a shorter one leaves the other bytes at 0.
  DWORD size = sizeof value;  // the value's type is not asked for
  if (::RegQueryValueExW(opened.Get(), WideOf(name).c_str(), nullptr, nullptr,
                         reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value;
}

Result<void> SettingsStore::Rewrite(std::string_view key, std::string_view name,
                                    std::uint32_t value) {
  const std::optional<std::wstring> subKey = SubKeyOf(key);
  if (!subKey) return Failure{std::string(key) + ": no key under HKEY_LOCAL_MACHINE"};
  OpenKey opened;
  // Missing parent keys are created as well; the error is the return value itself, not
  // GetLastError.
  if (const LSTATUS made = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey->c_str(), 0, nullptr, 0,
                                             kReadWrite, nullptr, opened.Out(), nullptr);
      made != ERROR_SUCCESS) {
    return Win32Failure(static_cast<unsigned long>(made), key);
  }
  const DWORD data = value;
  if (const LSTATUS set = ::RegSetValueExW(opened.Get(), WideOf(name).c_str(), 0, REG_DWORD,
                                           reinterpret_cast<const BYTE*>(&data), sizeof data);
      set != ERROR_SUCCESS) {
    return Win32Failure(static_cast<unsigned long>(set), name);
  }
  return {};
}

}  // namespace vask
