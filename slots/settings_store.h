#pragma once
// The persistent settings. On Windows the registry itself; elsewhere a small text file in the
// registry-export form, standing for the registry key that holds the AutoConfig switch:
//   [HKEY_LOCAL_MACHINE\TOVREN\VASK]
//   "AutoConfig"=dword:00000001
// Each form is a file of its own (settings_store.cpp, win32_settings_store.cpp).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/failure_report.h"
#include "platform/result.h"

namespace vask {

class ReplacementFileSystem;  // how the file is replaced; a double can fail the write

inline constexpr std::string_view kAutoConfigKey = "HKEY_LOCAL_MACHINE\\TOVREN\\VASK";
inline constexpr std::string_view kAutoConfigValue = "AutoConfig";
// A settings file holds a few lines; a larger one is refused rather than read into memory.
inline constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

class SettingsStore {
 public:
  // path: the settings file; the registry has none, and the path names nothing there.
  explicit SettingsStore(std::filesystem::path path);
  SettingsStore(std::filesystem::path path, ReplacementFileSystem& files);
  const std::filesystem::path& Path() const { return path_; }

  // A missing, unreadable or malformed file, key or value reads as none; so does a file that is
  // not a regular file or is larger than kMaxSettingsBytes.
  std::optional<std::uint32_t> ReadDword(std::string_view key, std::string_view name) const;
  // The registry: the key is created or opened with read and write access, the value set as a
  // REG_DWORD, the key closed; reading opens the existing key with full access and asks for 4
  // bytes. The file: rewrites it atomically (temporary beside it, flush, rename), keeping every
  // other key and value. False when the value could not be stored (the file is unreadable, no
  // regular file or too large, or its folder cannot be written); the old file then stays as it was.
  bool WriteDword(std::string_view key, std::string_view name, std::uint32_t value);

 private:
  Result<void> Rewrite(std::string_view key, std::string_view name, std::uint32_t value);

  std::filesystem::path path_;
  ReplacementFileSystem* files_;
  FailureReport writeFailures_;  // a failed write tells its cause once, until one succeeds
};

// True exactly when the stored AutoConfig value is 1.
bool GetAutoConfig(const SettingsStore& settings);
// Stores 1 or 0; false when it could not be stored.
bool SetAutoConfig(SettingsStore& settings, bool on);

}  // namespace vask
