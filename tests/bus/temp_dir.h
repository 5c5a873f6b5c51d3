#pragma once
// A fresh folder for device links and simulator files, removed with its contents at the end.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace vask::test {

class BusTempDir {
 public:
  BusTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vask-bus-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~BusTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  BusTempDir(const BusTempDir&) = delete;
  BusTempDir& operator=(const BusTempDir&) = delete;

  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace vask::test
