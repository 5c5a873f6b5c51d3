// What the settings file and the registry share: the write's report and the AutoConfig switch.
#include "slots/settings_store.h"

namespace vask {

// The client's answer is one code (5016); the operator reads the cause on standard error.
bool SettingsStore::WriteDword(std::string_view key, std::string_view name, std::uint32_t value) {
  const Result<void> written = Rewrite(key, name, value);
  if (!written) {
    writeFailures_.Failed(written.Error());
    return false;
  }
  writeFailures_.Succeeded();
  return true;
}

bool GetAutoConfig(const SettingsStore& settings) {
  return settings.ReadDword(kAutoConfigKey, kAutoConfigValue) == 1u;
}

bool SetAutoConfig(SettingsStore& settings, bool on) {
  return settings.WriteDword(kAutoConfigKey, kAutoConfigValue, on ? 1u : 0u);
}

}  // namespace vask
