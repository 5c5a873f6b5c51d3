// The looks at files that start-up's report takes before the gateway uses them.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <fstream>

#include "platform/regular_file.h"
#include "platform/replacement_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_platform.h"

namespace vask {
namespace {

// CanReplace looks at the folder and not the file: "five" exists and "not-yet" does not, and both
// pass. A missing folder fails with the system's own reason.
TEST(FileChecks, TheSizeOfAFileAndWhetherItsFolderTakesAReplacement) {
  test::TempDir dir;
  std::ofstream(dir / "five") << "12345";
  const Result<UniqueFd> file = OpenRegularFile(dir / "five", O_RDONLY);
  ASSERT_TRUE(file) << file.Error();
  const Result<std::uint64_t> size = FileSize(*file);
  ASSERT_TRUE(size) << size.Error();
  EXPECT_EQ(*size, 5u);
  // A default-made UniqueFd holds no open file, so asking for its size must come back as a
  // failure, not as size 0.
  EXPECT_FALSE(FileSize(UniqueFd()));

  EXPECT_TRUE(CanReplace(dir / "five"));
  EXPECT_TRUE(CanReplace(dir / "not-yet"));
  const Result<void> missing = CanReplace(dir / "no-folder" / "settings.reg");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.Error(), test::NoSuchFolderText());
}

}  // namespace
}  // namespace vask
