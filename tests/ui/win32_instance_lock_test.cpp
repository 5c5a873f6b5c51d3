// The instance lock's place on Windows, where no runtime folder is named: the user's own
// temporary folder.
#include <gtest/gtest.h>

#include "ui/single_instance.h"

namespace vask::test {
namespace {

TEST(SingleInstanceTest, TheLockGoesToTheRuntimeFolderOrTheUsersTemporaryOne) {
  const std::filesystem::path fallback = std::filesystem::temp_directory_path() / "vask-gateway";
  EXPECT_EQ(ui::InstanceLockFolder("C:\\runtime"), "C:\\runtime");
  EXPECT_EQ(ui::InstanceLockFolder(nullptr), fallback);
  EXPECT_EQ(ui::InstanceLockFolder(""), fallback);
  EXPECT_EQ(ui::InstanceLockFolder("relative\\dir"), fallback);
}

}  // namespace
}  // namespace vask::test
