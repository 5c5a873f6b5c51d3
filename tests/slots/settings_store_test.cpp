/*
 * Checks the AutoConfig setting kept in a .reg text file, comparing the exact bytes on disk as
 * well as the value read back. The fixture gives each test its own temporary folder, a path in it
 * and a store on that path, and the tests go through GetAutoConfig and SetAutoConfig. A set must
 * change just its own line, keep the file's line ends, and either succeed or leave the old file as
 * it was. Failures come from wrapper classes that cut a write short and from real obstacles such
 * as a FIFO or a read-only folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/replacement_file.h"
#include "slots/settings_store.h"
#include "tests/support/test_gateway.h"

namespace vask {
namespace {

// A string_view does not join to a literal with +, so the tests turn this into a std::string
// first.
constexpr std::string_view kSection = "[HKEY_LOCAL_MACHINE\\TOVREN\\VASK]\n";

class SettingsStoreTest : public ::testing::Test {
 protected:
  void WriteFile(std::string_view contents) const {
    std::ofstream(path, std::ios::binary) << contents;
  }
  std::string Contents() const { return test::FileBytes(path); }
  // Counts every entry whatever its type, so a temporary file left by a set shows up as one too
  // many.
  std::size_t FilesInDir() const {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      ++count;
    return count;
  }

  // Members are built in this order: path needs dir, and settings needs path. Building the store
  // must create no file, or the tests that start without one would fail.
  test::TempDir dir;
  std::filesystem::path path = dir / "settings.reg";
  SettingsStore settings{path};
};

TEST_F(SettingsStoreTest, OnlyAStoredOneReadsAsOn) {
  struct Case {
    const char* what;
    std::string contents;
    bool on;
  };
  const std::string section(kSection);
  // The whole dword must be 1: 00010001 has a low half of 1 and still reads as off. A value that
  // does not parse, such as one digit in place of eight, reads as off too, and a value counts only
  // below its own key.
  const Case cases[] = {
      {"one", section + "\"AutoConfig\"=dword:00000001\n", true},
      {"zero", section + "\"AutoConfig\"=dword:00000000\n", false},
      {"two", section + "\"AutoConfig\"=dword:00000002\n", false},
      {"high bits", section + "\"AutoConfig\"=dword:00010001\n", false},
      {"names in any case, CRLF lines",
       "REGEDIT4\r\n\r\n[hkey_local_machine\\tovren\\vask]\r\n\"autoconfig\"=DWORD:00000001\r\n",
       true},
      {"no key", "[HKEY_LOCAL_MACHINE\\OTHER]\n\"AutoConfig\"=dword:00000001\n", false},
      {"no value", section + "\"Other\"=dword:00000001\n", false},
      {"value before any key", "\"AutoConfig\"=dword:00000001\n" + section, false},
      {"short digits", section + "\"AutoConfig\"=dword:1\n", false},
      {"not hex", section + "\"AutoConfig\"=dword:0000000g\n", false},
      {"a string", section + "\"AutoConfig\"=\"1\"\n", false},
      {"garbage", std::string("\x01\xFF\0[", 4), false},
      {"empty", "", false},
  };
  // One store reads every case, and an on is followed by an off, so a value remembered from an
  // earlier read would fail here.
  for (const Case& c : cases) {
    WriteFile(c.contents);
    EXPECT_EQ(GetAutoConfig(settings), c.on) << c.what;
  }
}

TEST_F(SettingsStoreTest, MissingFileReadsAsOff) {
  EXPECT_FALSE(GetAutoConfig(settings));
}

TEST_F(SettingsStoreTest, SetCreatesTheFileWithTheKeyAndValue) {
  ASSERT_TRUE(SetAutoConfig(settings, true));
  EXPECT_EQ(Contents(), std::string(kSection) + "\"AutoConfig\"=dword:00000001\n");
  EXPECT_TRUE(GetAutoConfig(settings));
  ASSERT_TRUE(SetAutoConfig(settings, false));
  EXPECT_EQ(Contents(), std::string(kSection) + "\"AutoConfig\"=dword:00000000\n");
  EXPECT_FALSE(GetAutoConfig(settings));
  EXPECT_EQ(FilesInDir(), 1u);  // no temporary left beside it
}

TEST_F(SettingsStoreTest, SetKeepsOtherKeysAndValues) {
  // AutoConfig also stands under OTHER, with 7, to show that the key is matched and not just the
  // value name. LAST comes behind the right key, so the new line has to go into the middle of the
  // file.
  const std::string before =
      "REGEDIT4\n\n"
      "[HKEY_LOCAL_MACHINE\\OTHER]\n\"AutoConfig\"=dword:00000007\n\n"
      "[HKEY_LOCAL_MACHINE\\TOVREN\\VASK]\n\"Speed\"=dword:0001c200\n\n"
      "[HKEY_LOCAL_MACHINE\\LAST]\n\"Name\"=\"x\"\n";
  WriteFile(before);

  ASSERT_TRUE(SetAutoConfig(settings, true));
  // The new line goes straight after Speed, ahead of the blank line, which therefore still parts
  // this key from LAST.
  const std::string added =
      "REGEDIT4\n\n"
      "[HKEY_LOCAL_MACHINE\\OTHER]\n\"AutoConfig\"=dword:00000007\n\n"
      "[HKEY_LOCAL_MACHINE\\TOVREN\\VASK]\n\"Speed\"=dword:0001c200\n"
      "\"AutoConfig\"=dword:00000001\n\n"
      "[HKEY_LOCAL_MACHINE\\LAST]\n\"Name\"=\"x\"\n";
  EXPECT_EQ(Contents(), added);

  ASSERT_TRUE(SetAutoConfig(settings, false));  // replaces its line, adds none
  std::string replaced = added;
  // The first match is the added line, since the values before it are 00000007 and 0001c200. The
  // 14 characters are the 6 of "dword:" and the 8 digits.
  replaced.replace(replaced.find("dword:00000001"), 14, "dword:00000000");
  EXPECT_EQ(Contents(), replaced);
  // The digits are hexadecimal: 0001c200 is 65536 + 49152 + 512 = 115200.
  EXPECT_EQ(settings.ReadDword("HKEY_LOCAL_MACHINE\\TOVREN\\VASK", "Speed"), 115200u);
  EXPECT_EQ(settings.ReadDword("HKEY_LOCAL_MACHINE\\OTHER", "AutoConfig"), 7u);
}

// A file exported on Windows has CRLF lines; the lines a set adds or replaces end the same way,
// so the file never mixes two kinds of line end.
TEST_F(SettingsStoreTest, SetKeepsTheCrlfLineEndsOfTheFile) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  };
  // A key added behind existing text gets a blank line in front, and that line must end in CRLF
  // too.
  const Case cases[] = {
      {"value replaced",
       "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\TOVREN\\VASK]\r\n\"AutoConfig\"=dword:00000000\r\n",
       "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\TOVREN\\VASK]\r\n\"AutoConfig\"=dword:00000001\r\n"},
      {"value added to its key",
       "[HKEY_LOCAL_MACHINE\\TOVREN\\VASK]\r\n\"Speed\"=dword:00000002\r\n",
       "[HKEY_LOCAL_MACHINE\\TOVREN\\VASK]\r\n\"Speed\"=dword:00000002\r\n"
       "\"AutoConfig\"=dword:00000001\r\n"},
      {"key added", "REGEDIT4\r\n",
       "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\TOVREN\\VASK]\r\n\"AutoConfig\"=dword:00000001\r\n"},
  };
  for (const Case& c : cases) {
    WriteFile(c.before);
    ASSERT_TRUE(SetAutoConfig(settings, true)) << c.what;
    EXPECT_EQ(Contents(), c.after) << c.what;
    EXPECT_TRUE(GetAutoConfig(settings)) << c.what;
  }
}

// Stands for a crash while the new contents are being written: half of them go out.
class HalfWrittenFile final : public ReplacementFile {
 public:
  explicit HalfWrittenFile(std::unique_ptr<ReplacementFile> file) : file_(std::move(file)) {}
  // If the 61 bytes of a file holding just this setting come in one call, 30 go out and the text
  // breaks off inside the key line.
  Result<void> Write(std::string_view bytes) override {
    file_->Write(bytes.substr(0, bytes.size() / 2));
    return Failure{"the process ended mid-write"};
  }
  // Still commits the real file, so a store that went on after the failed Write would put the
  // half-written text at the path and fail the tests below.
  Result<void> Commit() override { return file_->Commit(); }

 private:
  std::unique_ptr<ReplacementFile> file_;
};

class CrashingFiles final : public ReplacementFileSystem {
 public:
  // A failed Begin is handed back as it is. Otherwise the wrapper takes ownership of the real
  // file, so destroying the wrapper destroys that file object too.
  Result<std::unique_ptr<ReplacementFile>> Begin(const std::filesystem::path& path) override {
    Result<std::unique_ptr<ReplacementFile>> file = files_.Begin(path);
    if (!file) return file;
    return std::make_unique<HalfWrittenFile>(std::move(*file));
  }

 private:
  SystemReplacementFileSystem files_;
};

TEST_F(SettingsStoreTest, CrashMidWriteLeavesTheOldFile) {
  const std::string before = std::string(kSection) + "\"AutoConfig\"=dword:00000001\n";
  WriteFile(before);
  CrashingFiles files;
  SettingsStore crashing(path, files);

  EXPECT_FALSE(SetAutoConfig(crashing, false));

  EXPECT_EQ(Contents(), before);
  EXPECT_TRUE(GetAutoConfig(settings));
  EXPECT_EQ(FilesInDir(), 1u);
}

TEST_F(SettingsStoreTest, CrashMidWriteCreatesNoFile) {
  CrashingFiles files;
  SettingsStore crashing(path, files);
  EXPECT_FALSE(SetAutoConfig(crashing, true));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(FilesInDir(), 0u);
}

}  // namespace
}  // namespace vask

namespace vask {
namespace {

// Whatever stands at the path, a query answers at once and a setting never replaces it.
TEST_F(SettingsStoreTest, FifoFolderOrOversizedFileReadsAsOffAndIsKept) {
  // The oversized file starts with this text, so it does say on. It is 61 bytes longer than
  // kMaxSettingsBytes, and only its size can make it read as off.
  const std::string on = std::string(kSection) + "\"AutoConfig\"=dword:00000001\n";
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }},
      {"folder", [&] { std::filesystem::create_directory(path); }},
      {"over the limit", [&] { WriteFile(on + std::string(kMaxSettingsBytes, '\n')); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(path);
    c.make();
    // Noted before the calls, so that a regular file put in place of the FIFO or folder is
    // noticed. Asking for the status does not open a FIFO and so cannot block.
    const auto type = std::filesystem::status(path).type();
    EXPECT_FALSE(GetAutoConfig(settings));
    EXPECT_FALSE(SetAutoConfig(settings, true));
    EXPECT_EQ(std::filesystem::status(path).type(), type);
    EXPECT_EQ(FilesInDir(), 1u);  // no temporary left behind
  }
}

TEST_F(SettingsStoreTest, ReadOnlyFolderRefusesTheSettingAndKeepsTheFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const std::string off = std::string(kSection) + "\"AutoConfig\"=dword:00000000\n";
  WriteFile(off);
  // Without the write bit no temporary can be created in the folder, while the execute bit still
  // lets the file itself be reached.
  std::filesystem::permissions(
      dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // An ASSERT here could return before the next line and leave a folder whose entries cannot be
  // removed.
  EXPECT_FALSE(SetAutoConfig(settings, true));
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all);
  EXPECT_EQ(Contents(), off);
  EXPECT_FALSE(GetAutoConfig(settings));
}

}  // namespace
}  // namespace vask
