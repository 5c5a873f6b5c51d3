// The systemd journal on standard error: the priority prefix goes only to the stream that
// JOURNAL_STREAM names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>

#include "platform/diagnostics.h"
#include "platform/unique_fd.h"

namespace vask::diag {
namespace {

std::string IdentityOf(int fd) {
  struct stat status {};
  ::fstat(fd, &status);
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

TEST(Diagnostics, JournalPrefixOnlyWhenTheStreamIsTheOneNamed) {
  std::array<int, 2> ends{};
  ASSERT_EQ(::pipe(ends.data()), 0);
  const UniqueFd read(ends[0]);
  const UniqueFd write(ends[1]);
  EXPECT_TRUE(IsJournalStream(IdentityOf(write.Get()).c_str(), write.Get()));
  const UniqueFd other(::open("/dev/null", O_WRONLY | O_CLOEXEC));  // stderr sent elsewhere
  EXPECT_FALSE(IsJournalStream(IdentityOf(write.Get()).c_str(), other.Get()));
  EXPECT_FALSE(IsJournalStream(nullptr, write.Get()));
  EXPECT_FALSE(IsJournalStream("", write.Get()));
  EXPECT_FALSE(IsJournalStream("journal", write.Get()));
}

}  // namespace
}  // namespace vask::diag
