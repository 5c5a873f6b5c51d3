// The single-instance lock: one holder per name, and what the holder tells a second start.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/process.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/claim_state.h"
#include "ui/single_instance.h"

namespace vask::test {
namespace {

using ui::InstanceClaim;
using ui::InstanceLock;

TEST(SingleInstanceTest, OneHolderPerNameUntilItGoes) {
  TempDir dir;
  const auto path = [&](std::uint32_t address, int offset) {
    return ui::InstanceLockPath(dir.Path() / "run", "VASK_CE_D210", address, offset);
  };
  std::optional<Result<InstanceLock>> first = InstanceLock::Claim(path(0, 0));
  EXPECT_EQ(State(*first), InstanceClaim::Claimed);
  EXPECT_EQ(State(InstanceLock::Claim(path(0, 0))), InstanceClaim::HeldElsewhere);
  // Another gateway on other ports is another instance.
  EXPECT_EQ(State(InstanceLock::Claim(path(0, 100))), InstanceClaim::Claimed);
  EXPECT_EQ(State(InstanceLock::Claim(path(0x7F000001, 0))), InstanceClaim::Claimed);
  first.reset();
  EXPECT_EQ(State(InstanceLock::Claim(path(0, 0))), InstanceClaim::Claimed);
}

TEST(SingleInstanceTest, AFolderThatIsNotOursMakesTheLockUnavailable) {
  TempDir dir;
  std::ofstream(dir / "file") << "x";
  const Result<InstanceLock> lock = InstanceLock::Claim(dir / "file" / "vask.lock");
  EXPECT_FALSE(lock);
  EXPECT_NE(lock.Error().find("file"), std::string::npos);
}

// What a second start reads back is what the holder wrote, and nothing else passes for it.
TEST(SingleInstanceTest, TheHolderNamesItselfInTheLockFileAndASecondStartReadsIt) {
  TempDir dir;
  const std::filesystem::path path = dir / "run" / "vask.lock";
  Result<InstanceLock> holder = InstanceLock::Claim(path);
  ASSERT_EQ(State(holder), InstanceClaim::Claimed);
  EXPECT_FALSE(InstanceLock::ReadOwner(path));  // claimed, not yet described
  const ui::InstanceOwner self = ui::ThisInstance(0x7F000001, 7);
  ASSERT_TRUE(holder->Describe(self));
  ASSERT_TRUE(holder->Describe(self));  // a second description replaces the first
  const std::optional<ui::InstanceOwner> read = InstanceLock::ReadOwner(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->pid, ThisProcessId());
  EXPECT_EQ(ui::AlreadyRunningText(read, path),
            "already running as pid " + std::to_string(ThisProcessId()) +
                " on 127.0.0.1 ports 10007, 10009 and 10010; this start ends");
  EXPECT_EQ(
      ui::AlreadyRunningText(std::nullopt, path),
      "already running for these ports (" + path.string() + " names no pid yet); this start ends");
}

TEST(SingleInstanceTest, OnlyAWholeOwnerLineIsRead) {
  const struct Case {
    const char* text;
    const char* line;  // as written back; none when the text is refused
  } cases[] = {
      {"pid=42 address=0.0.0.0 ports=10000,10002,10003\n",
       "pid=42 address=0.0.0.0 ports=10000,10002,10003"},
      {"pid=42 address=10.1.2.3 ports=9,11,12", "pid=42 address=10.1.2.3 ports=9,11,12"},
      {"", nullptr},
      {"pid=42 address=0.0.0.0 ports=10000,10002", nullptr},       // cut short while written
      {"pid=0 address=0.0.0.0 ports=10000,10002,10003", nullptr},  // no process
      {"pid=42 address=nowhere ports=10000,10002,10003", nullptr},
      {"pid=42 address=0.0.0.0 ports=10000,10002,70000", nullptr},
      {"pid=42 address=0.0.0.0 ports=10000,10002,10003 more", nullptr},
      {"\x1b[2Jpid=42 address=0.0.0.0 ports=10000,10002,10003", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<ui::InstanceOwner> owner = ui::ParseInstanceOwner(c.text);
    ASSERT_EQ(owner.has_value(), c.line != nullptr);
    if (owner) {
      EXPECT_EQ(ui::InstanceOwnerLine(*owner), c.line);
    }
  }
}

}  // namespace
}  // namespace vask::test
