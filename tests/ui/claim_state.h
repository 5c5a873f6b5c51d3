#pragma once
// What an instance lock's claim found; a lock that could not be made fails the test.
#include <gtest/gtest.h>

#include "ui/single_instance.h"

namespace vask::test {

inline ui::InstanceClaim State(const Result<ui::InstanceLock>& claimed) {
  EXPECT_TRUE(claimed) << claimed.Error();
  return claimed ? claimed->State() : ui::InstanceClaim::HeldElsewhere;
}

}  // namespace vask::test
