/*
 * Checks how scanning the backplane fills the module table, using simulated modules. A test plugs
 * modules into slots, runs a scan, a refresh or a single query through t.slots, and looks at
 * t.table afterwards. In a scan the name query $00M comes first, and the firmware query $00F goes
 * only to a slot that gave a name. Asking a slot means selecting it, so a scan or refresh must
 * select the client's slot again when it is done.
 */
#include <gtest/gtest.h>

#include "slots/slot_scan.h"
#include "tests/support/test_gateway.h"

namespace vask {
namespace {

using test::ModuleOf;

class SlotScanTest : public ::testing::Test {
 protected:
  SlotScanTest() { t.OpenBackplane(); }
  void Plug(int slot, sim::SimModule m) { t.sim.SetSlot(slot, std::move(m)); }

  test::TestGateway t;
};

TEST_F(SlotScanTest, ScanOfOneModuleInSlotOne) {
  Plug(1, ModuleOf("QX217"));
  // Slot 3 is neither the module's slot nor the last one scanned, so a selection left where the
  // scan ended would be noticed.
  t.selection.ChooseClientSlot(3);
  ScanSlots(t.slots);
  const std::array<std::uint8_t, 8> ids = {255, 17, 0, 0, 0, 0, 0, 0};
  const std::array<char, 8> states = {'F', '0', 'F', 'F', 'F', 'F', 'F', 'F'};
  EXPECT_EQ(t.table.moduleId, ids);
  EXPECT_EQ(t.table.slotState, states);
  EXPECT_EQ(t.table.moduleName[0].Get(), "");
  EXPECT_EQ(t.table.moduleName[1].Get(), "QX217");
  for (int slot = 2; slot < 8; ++slot) EXPECT_EQ(t.table.moduleName[slot].Get(), " ");
  EXPECT_EQ(t.table.firmwareText[1], "A2.04");
  EXPECT_EQ(t.table.firmwareVersion[1], 0xA204);
  // The client's slot again, not the last one probed: its commands reach the module it chose.
  EXPECT_EQ(t.bus.SelectedSlot(), 3);
  EXPECT_EQ(t.selection.PlatformSlot(), 3);
  // Slot 0 is never asked, an empty slot gets no firmware query.
  std::vector<std::string> toSlot1;
  for (const auto& e : t.bus.Exchanges()) {
    EXPECT_NE(e.slot, 0);
    if (e.slot == 1) toSlot1.push_back(e.command + "/" + std::to_string(e.timeoutMs));
    if (e.slot == 2) {
      EXPECT_EQ(e.command, "$00M");
    }
  }
  EXPECT_EQ(toSlot1, (std::vector<std::string>{"$00M/50", "$00F/100"}));
}

TEST_F(SlotScanTest, ModuleIdFromNameCharactersFourAndFive) {
  struct Case {
    const char* name;
    std::uint8_t id;
  };
  // The id is ten times the 4th character's digit plus the 5th's, kept in 8 bits, with a missing
  // character taken as byte 0. QX17 gives 7 * 10 + (0 - 48) = 22; Q gives -480 - 48 = -528, which
  // is 240 modulo 256.
  for (const Case c : {Case{"QX217", 17}, {"QX257", 57}, {"QX17", 22}, {"Q", 240}}) {
    Plug(3, ModuleOf(c.name));
    EXPECT_EQ(ReadModuleName(t.slots, 3), 0) << c.name;
    EXPECT_EQ(t.table.moduleId[3], c.id) << c.name;
  }
}

TEST_F(SlotScanTest, NameReplyNotBeginningWithBangGivesFifteen) {
  auto m = ModuleOf("QX217");
  m.replies["$00M"] = "?00";
  Plug(2, m);
  EXPECT_EQ(ReadModuleName(t.slots, 2), 15);
  EXPECT_EQ(t.table.slotState[2], 'F');
  EXPECT_EQ(t.table.moduleId[2], 0);
  EXPECT_EQ(t.table.moduleName[2].Get(), " ");
}

TEST_F(SlotScanTest, LongNameKeepsItsFirst31Characters) {
  Plug(2, ModuleOf(std::string(40, 'N')));
  ReadModuleName(t.slots, 2);
  EXPECT_EQ(t.table.moduleName[2].Get(), std::string(31, 'N'));
}

// The letter and digit before the dot make the high byte, 0xA2 for A2, and what follows the dot
// makes the low byte. A single digit there counts as units, so B1.3 gives 0xB103, and with nothing
// there the low byte is 0.
TEST_F(SlotScanTest, FirmwareVersions) {
  struct Case {
    const char* firmware;
    std::uint16_t version;
  };
  // An 8-bit digit 0x80 is -128 - 48, which wraps to 80 as a signed 8-bit value.
  for (const Case c :
       {Case{"A2.04", 0xA204}, {"B1.3", 0xB103}, {"B1", 0xB100}, {"", 0}, {"A2.0\x80", 0xA250}}) {
    Plug(4, ModuleOf("QX217", c.firmware));
    EXPECT_EQ(ReadModuleFirmware(t.slots, 4), 0) << c.firmware;
    EXPECT_EQ(t.table.firmwareText[4], c.firmware);
    EXPECT_EQ(t.table.firmwareVersion[4], c.version) << c.firmware;
  }
}

TEST_F(SlotScanTest, FailedFirmwareQueryKeepsTheOldValues) {
  Plug(4, ModuleOf("QX217", "A2.04"));
  RefreshSlot(t.slots, 4);
  auto m = ModuleOf("QX217", "B9.99");
  // Makes the query end with result 7, which must reach the caller unchanged, while the new text
  // B9.99 must not reach the table.
  m.results["$00F"] = 7;
  Plug(4, m);
  EXPECT_EQ(ReadModuleFirmware(t.slots, 4), 7);
  EXPECT_EQ(t.table.firmwareText[4], "A2.04");
  EXPECT_EQ(t.table.firmwareVersion[4], 0xA204);
}

TEST_F(SlotScanTest, PulledModuleLosesItsNameButKeepsItsFirmwareText) {
  Plug(5, ModuleOf("QX217", "A2.04"));
  ScanSlots(t.slots);
  // The empty slot is asked for no firmware, so nothing replaces the old text. Firmware text in
  // the table is therefore no sign that a module is present; the slot state is.
  t.sim.SetSlot(5, std::nullopt);
  ScanSlots(t.slots);
  EXPECT_EQ(t.table.moduleId[5], 0);
  EXPECT_EQ(t.table.slotState[5], 'F');
  EXPECT_EQ(t.table.moduleName[5].Get(), " ");
  EXPECT_EQ(t.table.firmwareText[5], "A2.04");
}

TEST_F(SlotScanTest, RefreshSelectsTheCurrentSlotAgain) {
  Plug(6, ModuleOf("QX217"));
  t.selection.ChooseClientSlot(2);
  RefreshSlot(t.slots, 6);
  EXPECT_EQ(t.table.slotState[6], '0');
  // The bus and the selection each report a slot, and both must be back at 2 after slot 6 was
  // asked.
  EXPECT_EQ(t.bus.SelectedSlot(), 2);
  EXPECT_EQ(t.selection.PlatformSlot(), 2);
}

}  // namespace
}  // namespace vask
