#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

struct HexCase {
  std::string_view field;
  std::optional<std::uint32_t> value;
};

// Every byte next to the digit ranges, and the fields a client may get wrong: only blanks lead,
// the first non-digit ends the number, and a value past 32 bits keeps its low ones.
TEST(ReadHexField, DigitBoundariesAndBadFields) {
  const std::string nulThenDigit{'\0', '1'};
  const std::string digitNulDigit{'1', '\0', '2'};
  const HexCase cases[] = {
      {"0", 0x0},
      {"9", 0x9},
      {"A", 0xA},
      {"F", 0xF},
      {"a", 0xA},
      {"f", 0xF},
      {"/", std::nullopt},
      {":", std::nullopt},
      {"@", std::nullopt},
      {"G", std::nullopt},
      {"`", std::nullopt},
      {"g", std::nullopt},
      {"\x80", std::nullopt},
      {"\xC8", std::nullopt},
      {"\xFF", std::nullopt},
      {nulThenDigit, std::nullopt},
      {digitNulDigit, 0x1},
      {" ", std::nullopt},
      {"   ", std::nullopt},
      {" 1 2", 0x1},
      {"\t1", std::nullopt},
      {"1 ", 0x1},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"0x10", 0x0},
      {"1F4$01M", 0x1F4},
      {"0A0000", 0xA0000},
      {"FFFFFFFF", 0xFFFFFFFF},
      {"123456789", 0x23456789},
      {"100000000", 0x0},
  };
  for (const HexCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.field)));
    EXPECT_EQ(ReadHexField(c.field), c.value);
  }
}

struct FieldCase {
  std::string_view text;
  std::size_t position;
  std::size_t count;
  std::uint32_t value;
};

// The pass-through frame's fields: a field the line cuts short reads what it holds, and one
// that holds no digit (or lies past the end) reads the fallback, 300.
TEST(HexFieldAt, FixedFieldsOfAFrame) {
  const FieldCase cases[] = {
      {":0A000001F4$01M", 1, 2, 0x0A},
      {":0A000001F4$01M", 3, 2, 0x00},
      {":0A000001F4$01M", 7, 4, 0x1F4},
      {":0A0000FFFF", 7, 4, 0xFFFF},
      {":0A0000ffff", 7, 4, 0xFFFF},
      {":0A00001F", 7, 4, 0x1F},
      {":0A0000 1F4", 7, 4, 0x1F4},
      {":0A0000  ", 7, 4, 300},
      {":0A0000$01M", 7, 4, 300},
      {":0A0000", 7, 4, 300},
      {":0A", 7, 4, 300},
      {":", 1, 2, 300},
      {":G1", 1, 2, 300},
      {":1G", 1, 2, 0x1},
      {":100", 1, 2, 0x10},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.position));
    EXPECT_EQ(HexFieldAt(c.text, c.position, c.count, 300), c.value);
  }
}

}  // namespace
}  // namespace vask
