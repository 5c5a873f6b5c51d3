#pragma once
// Dialog units to pixels: a horizontal unit is a quarter of the dialog font's average
// character width, a vertical unit an eighth of its height.
#include "ui/resources.h"

namespace vask::ui {

struct DialogBaseUnits {
  int averageCharWidth = 0;  // pixels
  int charHeight = 0;        // pixels
};

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// value * numerator / denominator, rounded half away from zero as the dialog units are.
constexpr int ScaleRounded(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : (product - half) / denominator);
}

constexpr PixelRect ToPixels(DialogRect r, DialogBaseUnits base) {
  return {ScaleRounded(r.x, base.averageCharWidth, 4), ScaleRounded(r.y, base.charHeight, 8),
          ScaleRounded(r.width, base.averageCharWidth, 4),
          ScaleRounded(r.height, base.charHeight, 8)};
}

}  // namespace vask::ui
