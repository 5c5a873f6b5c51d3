/*
 * Runs one SlotSelection through a table of steps and, after each, checks its current, display and
 * platform slots and the full list of slots sent to the bus. All steps share one selection and one
 * simulated bus, so each row's expectations build on the rows before it and the order matters.
 */
#include "slots/slot_selection.h"

#include <gtest/gtest.h>

#include <vector>

#include "bus/forwarding_bus.h"
#include "bus/sim/sim_bus.h"

namespace vask {
namespace {

// Records every selection the platform is given.
class SelectionRecorder final : public ForwardingBus {
 public:
  using ForwardingBus::ForwardingBus;
  void ChangeSlotToB5X(std::uint8_t slot) override {
    selected.push_back(slot);
    ForwardingBus::ChangeSlotToB5X(slot);
  }

  std::vector<int> selected;
};

TEST(SlotSelection, EachRuleSelectsOnThePlatformAndRecordsWhatIsSelected) {
  enum class Rule { kChoose, kProbe, kReturn, kClear };
  struct Step {
    Rule rule;
    int slot;  // for kChoose and kProbe
    int current, display, platform;
    std::vector<int> selected;  // every selection so far
  };
  // A probe moves only the platform slot; a return selects the current slot again, even when the
  // platform is already there: after the clear, the second return still adds another 3.
  const Step steps[] = {
      {Rule::kChoose, 3, 3, 3, 3, {3}},
      {Rule::kProbe, 6, 3, 3, 6, {3, 6}},
      {Rule::kProbe, 7, 3, 3, 7, {3, 6, 7}},
      {Rule::kReturn, 0, 3, 3, 3, {3, 6, 7, 3}},
      {Rule::kClear, 0, 3, -1, 3, {3, 6, 7, 3}},  // only the mark goes
      {Rule::kReturn, 0, 3, -1, 3, {3, 6, 7, 3, 3}},
      {Rule::kChoose, 0, 0, 0, 0, {3, 6, 7, 3, 3, 0}},
  };
  sim::SimBus sim;
  SelectionRecorder bus(sim);
  SlotSelection selection(bus);
  // Before any step nothing is marked for display, which reads -1; the last row's choice of slot 0
  // therefore differs from this state in its display slot.
  EXPECT_EQ(selection.CurrentSlot(), 0);
  EXPECT_EQ(selection.DisplaySlot(), -1);
  EXPECT_EQ(selection.PlatformSlot(), 0);
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(n++);
    switch (s.rule) {
      case Rule::kChoose:
        selection.ChooseClientSlot(s.slot);
        break;
      case Rule::kProbe:
        selection.Probe(s.slot);
        break;
      case Rule::kReturn:
        selection.ReturnToClientSlot();
        break;
      case Rule::kClear:
        selection.ClearDisplaySlot();
        break;
    }
    EXPECT_EQ(selection.CurrentSlot(), s.current);
    EXPECT_EQ(selection.DisplaySlot(), s.display);
    EXPECT_EQ(selection.PlatformSlot(), s.platform);
    EXPECT_EQ(bus.selected, s.selected);
  }
}

}  // namespace
}  // namespace vask
