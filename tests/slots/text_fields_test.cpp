#include <gtest/gtest.h>

#include "slots/text_fields.h"

namespace vask {
namespace {

TEST(HexDigitValue, DigitsLettersAndOutsiders) {
  EXPECT_EQ(HexDigitValue('0'), 0);
  EXPECT_EQ(HexDigitValue('9'), 9);
  EXPECT_EQ(HexDigitValue('A'), 10);
  EXPECT_EQ(HexDigitValue('F'), 15);
  EXPECT_EQ(HexDigitValue('a'), 42);
  EXPECT_LT(HexDigitValue('/'), 0);
  EXPECT_LT(HexDigitValue(static_cast<char>(0xC8)), 0);
}

TEST(CopyField, CopiesFewerWhenTheTextEnds) {
  EXPECT_EQ(CopyField("~01HG301", 6, 2), "01");
  EXPECT_EQ(CopyField("~01HG3", 6, 2), "");
  EXPECT_EQ(CopyField("~01HG30", 6, 2), "0");
}

TEST(ReadHexField, BlanksCaseAndStopAtNonDigit) {
  EXPECT_EQ(ReadHexField("03E8"), 0x3E8u);
  EXPECT_EQ(ReadHexField("  fF"), 0xFFu);
  EXPECT_EQ(ReadHexField("1G"), 1u);
  EXPECT_EQ(ReadHexField("ZZ"), std::nullopt);
  EXPECT_EQ(ReadHexField(""), std::nullopt);
}

}  // namespace
}  // namespace vask
