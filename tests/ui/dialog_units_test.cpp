/*
 * Checks the conversion from dialog units to pixels, and the status dialog's template as data,
 * with no window made. The first test runs a table of rectangles through one conversion; the
 * second indexes the template by control id and looks single controls up in that index.
 */
#include <gtest/gtest.h>

#include "ui/dialog_units.h"
#include "ui/resources.h"

namespace vask::test {
namespace {

TEST(DialogUnitsTest, AQuarterCharacterAcrossAndAnEighthDown) {
  struct Case {
    ui::DialogRect units;
    ui::DialogBaseUnits base;
    ui::PixelRect pixels;
  };
  // At base 4 by 8 a unit is one pixel. In the last row 3 * 12 / 8 = 4.5 must give 5, which rules
  // out rounding halves to even.
  const Case cases[] = {
      {{365, 226, 365, 226}, {4, 8}, {365, 226, 365, 226}},
      {{6, 6, 30, 12}, {6, 13}, {9, 10, 45, 20}},  // 9.75 rounds up, 19.5 too
      {{144, 6, 210, 193}, {7, 16}, {252, 12, 368, 386}},
      {{1, 1, 2, 3}, {6, 12}, {2, 2, 3, 5}},  // halves round away from zero
  };
  for (const Case& c : cases) {
    const ui::PixelRect p = ui::ToPixels(c.units, c.base);
    EXPECT_EQ(p.x, c.pixels.x);
    EXPECT_EQ(p.y, c.pixels.y);
    EXPECT_EQ(p.width, c.pixels.width);
    EXPECT_EQ(p.height, c.pixels.height);
  }
}

TEST(DialogUnitsTest, TheStatusDialogHoldsEveryControlOnceAndHidesTheTimerAndMarkers) {
  const ui::DialogTemplate& dialog = ui::StatusDialog();
  EXPECT_EQ(dialog.title, "VASK_CE_D210");
  std::map<int, const ui::ControlTemplate*> byId;
  int labels = 0;
  for (const ui::ControlTemplate& c : dialog.controls) {
    if (c.id == ui::kNoControl) {
      ++labels;
      continue;
    }
    // emplace refuses an id already in the map, so a repeated control fails here.
    EXPECT_TRUE(byId.emplace(c.id, &c).second) << c.id;
  }
  EXPECT_EQ(labels, 12);  // Local IP, COM1, COM3, Timer, Slot 0..7
  EXPECT_EQ(byId.size(), 3u + 8 + 8 + 1 + 3 + 1);
  for (int id = ui::kFirstSlotMarker; id < ui::kFirstSlotMarker + 8; ++id) {
    EXPECT_FALSE(byId.at(id)->visible);
  }
  EXPECT_FALSE(byId.at(ui::kTimerStatic)->visible);
  EXPECT_EQ(byId.at(ui::kTimerStatic)->text, "Static");
  EXPECT_EQ(byId.at(ui::kClearButton)->text, "Clear");
  EXPECT_EQ(byId.at(ui::kLogList)->rect.height, 193);
}

}  // namespace
}  // namespace vask::test
