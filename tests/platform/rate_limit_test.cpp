#include "platform/rate_limit.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_clock.h"

namespace vask {
namespace {

// A storm of one cause beside a single report of another, over three intervals of 10 s.
TEST(RateLimit, OneLinePerCauseAndIntervalWithTheCountHeldBack) {
  FakeClock clock;
  RateLimit limit(clock, 10'000);
  struct Step {
    std::uint32_t advanceMs;
    const char* cause;
    const char* line;
    std::optional<std::string> written;
  };
  const Step steps[] = {
      {0, "refused 10000", "from a", "from a"},  // the first at once
      {1, "refused 10000", "from b", std::nullopt},
      {1, "refused 10003", "from c", "from c"},  // another cause is not held back by it
      {4000, "refused 10000", "from d", std::nullopt},
      {5998, "refused 10000", "from e", "from e (3 like it in the last 10 s)"},  // 10 s over
      {10'000, "refused 10000", "from f", "from f"},  // nothing held back: as it is
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.line);
    clock.Advance(s.advanceMs);
    EXPECT_EQ(limit.Offer(s.cause, s.line), s.written);
  }
  // A storm that stops: its count comes once the interval is over, and only then.
  EXPECT_EQ(limit.Offer("refused 10000", "from g"), std::nullopt);
  EXPECT_EQ(limit.Offer("refused 10000", "from h"), std::nullopt);
  EXPECT_TRUE(limit.Due().empty());
  EXPECT_TRUE(limit.Holds());  // whoever tells them looks again
  clock.Advance(10'000);
  EXPECT_EQ(limit.Due(), std::vector<std::string>{"from h (2 like it in the last 10 s)"});
  EXPECT_TRUE(limit.Due().empty());
  EXPECT_FALSE(limit.Holds());
}

}  // namespace
}  // namespace vask
