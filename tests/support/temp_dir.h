#pragma once
// A fresh temporary folder, removed with everything in it at the end.
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace vask::test {

class TempDir {
 public:
  TempDir() {
    // create_directory makes the folder or finds it taken, in one step: a name that another
    // process made first is passed over, as mkdtemp would.
    std::random_device seed;
    std::mt19937_64 names(seed());
    const std::filesystem::path root = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::filesystem::path candidate =
          root / ("vask-test-" + std::to_string(names() % 1000000007));
      if (std::filesystem::create_directory(candidate)) {
        std::filesystem::permissions(candidate, std::filesystem::perms::owner_all);
        path_ = std::move(candidate);
        return;
      }
    }
    throw std::runtime_error("no free name for a temporary folder");
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace vask::test
