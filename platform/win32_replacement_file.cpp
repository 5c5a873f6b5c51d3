#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <random>
#include <string>

#include "platform/replacement_file.h"
#include "platform/win32_failure.h"
#include "platform/win32_handle.h"

namespace vask {
namespace {

// A name beside path that no other file has, made in one step (CREATE_NEW fails when it is
// taken): path.XXXXXXXX with eight random hexadecimal digits.
Win32Handle MakeBeside(const std::filesystem::path& path, std::filesystem::path& made) {
  static std::mt19937 names{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t suffix[10] = {};
    ::swprintf(suffix, 10, L".%08x", static_cast<unsigned>(names()));
    made = path;
    made += suffix;
    Win32Handle file(::CreateFileW(made.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Valid() || ::GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return {};
}

class Win32ReplacementFile final : public ReplacementFile {
 public:
  Win32ReplacementFile(std::filesystem::path path, std::filesystem::path temporary,
                       Win32Handle file)
      : path_(std::move(path)), temporary_(std::move(temporary)), file_(std::move(file)) {}
  Win32ReplacementFile(const Win32ReplacementFile&) = delete;
  Win32ReplacementFile& operator=(const Win32ReplacementFile&) = delete;
  ~Win32ReplacementFile() override {
    file_.Reset();
    if (!committed_) ::DeleteFileW(temporary_.c_str());
  }

  Result<void> Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      DWORD written = 0;
      const auto count = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 0x40000000));
      if (!::WriteFile(file_.Get(), bytes.data(), count, &written, nullptr)) {
        return LastWin32Failure("cannot write");
      }
      if (written == 0) return Failure{"cannot write: the file takes no more"};
      bytes.remove_prefix(written);
    }
    return {};
  }

  Result<void> Commit() override {
    const bool flushed = ::FlushFileBuffers(file_.Get()) != 0;
    const DWORD flushError = ::GetLastError();
    file_.Reset();
    if (!flushed) return Win32Failure(flushError, "cannot flush");
    // Replaces the file in one step, or makes it; the move reaches the disk before it returns.
    if (!::MoveFileExW(temporary_.c_str(), path_.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return LastWin32Failure("cannot rename");
    }
    committed_ = true;
    return {};
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path temporary_;
  Win32Handle file_;
  bool committed_ = false;
};

}  // namespace

// The folder takes a file when a probe file can be made there; it goes again when closed.
Result<void> CanReplace(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  std::filesystem::path probe;
  Win32Handle file = MakeBeside(folder / "vask-probe", probe);
  if (!file.Valid()) return LastWin32Failure();
  file.Reset();
  ::DeleteFileW(probe.c_str());
  return {};
}

Result<std::unique_ptr<ReplacementFile>> SystemReplacementFileSystem::Begin(
    const std::filesystem::path& path) {
  std::filesystem::path temporary;
  Win32Handle file = MakeBeside(path, temporary);
  if (!file.Valid()) return LastWin32Failure("cannot make a file beside it");
  return std::make_unique<Win32ReplacementFile>(path, std::move(temporary), std::move(file));
}

}  // namespace vask
