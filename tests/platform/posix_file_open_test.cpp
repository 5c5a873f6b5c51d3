// Output files on POSIX: what may stand at a trace's path and what the open does with it.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/line_writer.h"
#include "tests/support/temp_dir.h"

namespace vask {
namespace {

TEST(OpenForAppending, NeverWaitsForAReaderAndTakesOnlyFilesAndReadFifos) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "unread").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "read").c_str(), 0600), 0);
  const UniqueFd reader(::open((dir / "read").c_str(), O_RDONLY | O_NONBLOCK));
  ASSERT_TRUE(reader.Valid());
  struct Case {
    std::filesystem::path path;
    const char* refusal;  // nullptr: taken
  };
  const Case cases[] = {
      {dir / "unread", "a FIFO that nobody reads"},
      {"/dev/null", "neither a regular file nor a FIFO"},
      {dir.Path(), nullptr},  // the system's reason
      {dir / "read", nullptr},
      {dir / "file", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Result<UniqueFd> file = OpenForAppending(c.path);
    if (c.refusal != nullptr) {
      ASSERT_FALSE(file);
      EXPECT_EQ(file.Error(), c.refusal);
    } else if (c.path == dir.Path()) {
      ASSERT_FALSE(file);
      EXPECT_EQ(file.ErrorCode(), EISDIR);
    } else {
      ASSERT_TRUE(file) << file.Error();
      // Its writer waits in write(2) on a thread of its own: no lines lost to EAGAIN.
      EXPECT_EQ(::fcntl(file->Get(), F_GETFL) & O_NONBLOCK, 0);
    }
  }
}

}  // namespace
}  // namespace vask
