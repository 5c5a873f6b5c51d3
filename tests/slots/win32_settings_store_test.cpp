// The AutoConfig switch in the registry of the Wine prefix the tests run in (or of the Windows
// they run on, when its user may write HKEY_LOCAL_MACHINE).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "slots/settings_store.h"

namespace vask {
namespace {

constexpr const wchar_t* kKey = L"TOVREN\\VASK";

LSTATUS StoreRaw(DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  LSTATUS made =
      ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  if (made != ERROR_SUCCESS) return made;
  made = ::RegSetValueExW(key, L"AutoConfig", 0, type, static_cast<const BYTE*>(data), size);
  ::RegCloseKey(key);
  return made;
}

// What another process finds in the registry: the system's own reg.exe.
std::string QueriedByAnotherProcess() {
  std::string out;
  if (FILE* reg = ::_popen("reg query HKLM\\TOVREN\\VASK /v AutoConfig 2>NUL", "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, reg) != nullptr) out += buffer;
    ::_pclose(reg);
  }
  return out;
}

class RegistrySettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey);
    const DWORD probe = 0;
    if (const LSTATUS s = StoreRaw(REG_DWORD, &probe, sizeof probe); s == ERROR_ACCESS_DENIED) {
      GTEST_SKIP() << "this user may not write HKEY_LOCAL_MACHINE";
    }
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey);
  }
  void TearDown() override { ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey); }

  SettingsStore settings{"unused: the registry has no file"};
};

// One test, so that no two processes of the suite share the key at once.
TEST_F(RegistrySettingsTest, SetCreatesTheKeyAnotherProcessReadsItAndOnlyAOneReadsAsOn) {
  EXPECT_FALSE(GetAutoConfig(settings)) << "no key at all reads as off";
  ASSERT_TRUE(SetAutoConfig(settings, true));
  EXPECT_TRUE(GetAutoConfig(settings));
  const std::string seen = QueriedByAnotherProcess();
  EXPECT_NE(seen.find("REG_DWORD"), std::string::npos) << seen;
  EXPECT_NE(seen.find("0x1"), std::string::npos) << seen;

  ASSERT_TRUE(SetAutoConfig(settings, false));
  EXPECT_FALSE(GetAutoConfig(settings));
  EXPECT_NE(QueriedByAnotherProcess().find("0x0"), std::string::npos);

  struct Case {
    const char* what;
    DWORD type;
    std::string bytes;
    bool on;
  };
  const Case cases[] = {
      {"1", REG_DWORD, std::string("\x01\0\0\0", 4), true},
      {"2", REG_DWORD, std::string("\x02\0\0\0", 4), false},
      {"0", REG_DWORD, std::string("\0\0\0\0", 4), false},
      {"1 with a high byte", REG_DWORD, std::string("\x01\0\0\x01", 4), false},
      {"a text longer than 4 bytes", REG_SZ, std::string("1\0\0\0\0\0\0\0", 8), false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(StoreRaw(c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size())), ERROR_SUCCESS);
    EXPECT_EQ(GetAutoConfig(settings), c.on) << c.what;
  }
}

}  // namespace
}  // namespace vask
