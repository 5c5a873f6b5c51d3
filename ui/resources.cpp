/*
 * Holds the status dialog's layout and the tray menu as data. MakeControls joins the fixed
 * controls and three controls per slot into one array at compile time, and StatusDialog hands it
 * out with the title, size and font. Positions are in dialog units, which the window system turns
 * into pixels by the font.
 */
#include "ui/resources.h"

#include <array>

namespace vask::ui {
namespace {

using K = ControlKind;

// Slot labels and boxes stand at their own rows; the markers right of the boxes.
constexpr std::array<int, 8> kSlotLabelY = {58, 73, 88, 102, 116, 131, 145, 160};
// A label sits 2 to 4 units below the top of its box, so neither row can be worked out from the
// other.
constexpr std::array<int, 8> kSlotEditY = {55, 69, 84, 99, 114, 128, 143, 158};
constexpr std::array<std::string_view, 8> kSlotLabels = {"Slot 0", "Slot 1", "Slot 2", "Slot 3",
                                                         "Slot 4", "Slot 5", "Slot 6", "Slot 7"};
constexpr int kSlotEditX = 77;
constexpr int kSlotEditWidth = 53;
// One unit right of the boxes: 77 + 53 + 1 = 131.
constexpr int kMarkerX = kSlotEditX + kSlotEditWidth + 1;

constexpr std::array<ControlTemplate, 12> kFixedControls = {{
    {kNoControl, K::Label, "Local IP:", {6, 6, 30, 12}},
    {kLocalIpEdit, K::Edit, "", {44, 6, 86, 12}},
    {kNoControl, K::Label, "COM1 (Backplane)", {6, 24, 66, 10}},
    {kCom1Edit, K::Edit, "", {77, 22, 53, 12}},
    {kNoControl, K::Label, "COM3 (RS232/485)", {6, 39, 64, 11}},
    {kCom3Edit, K::Edit, "", {77, 38, 53, 12}},
    {kLogList, K::ListBox, "", {144, 6, 210, 193}},
    {kHideButton, K::Button, "Hide", {19, 177, 110, 18}},
    {kExitButton, K::Button, "Exit", {19, 199, 109, 18}},
    {kClearButton, K::Button, "Clear", {199, 203, 78, 18}},
    {kNoControl, K::Label, "Timer", {14, 212, 39, 11}, false},
    {kTimerStatic, K::Label, "Static", {51, 211, 72, 12}, false},
}};

constexpr int kSlotLabelX = 35;
constexpr int kSlotLabelWidth = 30;  // not given: wide enough for "Slot 7"

// The fixed controls, then per slot its label, its module box and its hidden marker.
constexpr std::array<ControlTemplate, kFixedControls.size() + 3 * 8> MakeControls() {
  // Has 12 + 3 * 8 = 36 places, which the loops fill exactly; one write too many would not
  // compile.
  std::array<ControlTemplate, kFixedControls.size() + 3 * 8> all{};
  std::size_t n = 0;
  for (const ControlTemplate& c : kFixedControls) all[n++] = c;
  for (std::size_t i = 0; i < 8; ++i) {
    const int slot = static_cast<int>(i);
    all[n++] = {
        kNoControl, K::Label, kSlotLabels[i], {kSlotLabelX, kSlotLabelY[i], kSlotLabelWidth, 10}};
    // Ids run on from the first, so slot 3 has kFirstSlotEdit + 3; both id ranges need eight free
    // numbers.
    all[n++] = {
        kFirstSlotEdit + slot, K::Edit, "", {kSlotEditX, kSlotEditY[i], kSlotEditWidth, 12}};
    // Two units below the top of its box: slot 0's marker is at (131, 57).
    all[n++] = {kFirstSlotMarker + slot, K::Label, "", {kMarkerX, kSlotEditY[i] + 2, 16, 8}, false};
  }
  return all;
}

constexpr auto kControls = MakeControls();

}  // namespace

const DialogTemplate& StatusDialog() {
  // Made once, at the first call, so the reference stays valid for later callers.
  static const DialogTemplate dialog{kDialogTitle, 365, 226, "System", 8, kControls};
  return dialog;
}

MenuResource TrayMenu() {
  return {{{"TRAY", {{"SHOW", kShowCommand, "Show"}}}}};
}

}  // namespace vask::ui
