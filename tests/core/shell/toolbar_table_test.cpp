/*
 * Checks the toolbar's button table, its tooltip ids and the rule for when a demonstration command
 * is ready, then the hint text shown for a channel. The toolbar tests call plain lookups and need
 * no preparation. The hint tests work on the global channel model, so their fixture builds a fresh
 * channel table before each one and clears it afterwards. Two of them set a channel's range and
 * coupling first, then compare the bracketed end of the text.
 */
#include "core/shell/toolbar_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/text_helpers.h"
#include "core/model/channel_model.h"
#include "core/settings/settings_state.h"

namespace {

TEST(ToolbarTable, ButtonsAndTipsByImage) {
  const ToolButtonDef* table = nullptr;
  EXPECT_EQ(ToolButtonTable(&table), 34);
  EXPECT_EQ(table[0].command, 0);
  EXPECT_EQ(table[33].command, 0);
  // The two cases marked with an image fit 6700 plus the image index: 1 gives 6701, 16 gives 6716.
  EXPECT_EQ(ToolTipTextId(1005), 6701);  // save: image 1
  EXPECT_EQ(ToolTipTextId(1011), 6716);  // stop: image 16
  EXPECT_EQ(ToolTipTextId(1016), 6726);
  EXPECT_EQ(ToolTipTextId(1102), 0);     // no button
  EXPECT_EQ(ToolTipTextId(0), 0);
}

// The demonstration show's question whether a command is ready, from the
// button state bits (1 disabled, 2 checked) and the menu item's state.
TEST(ToolbarTable, DemoCommandReady) {
  struct Case {
    const char* what;
    int query, hasButton, buttonState, itemExists, itemEnabled;
    // `point` is 1 only for query 1910 with a button whose disabled bit is clear; an enabled menu
    // item alone is ready but gives 0.
    int ready, point;
  } cases[] = {
      {"enabled button", 1909, 1, 0, 1, 1, 1, 0},
      {"enabled button, pointed at", 1910, 1, 0, 1, 1, 1, 1},
      {"pressed button", 1910, 1, kToolButtonChecked, 1, 1, 1, 1},
      {"disabled button", 1910, 1, kToolButtonDisabled, 1, 1, 0, 0},
      {"disabled and pressed button", 1909, 1, kToolButtonDisabled | kToolButtonChecked, 1, 1, 0, 0},
      {"the button decides, not the item", 1909, 1, kToolButtonDisabled, 1, 1, 0, 0},
      {"enabled item without button", 1910, 0, 0, 1, 1, 1, 0},
      {"grey item without button", 1909, 0, 0, 1, 0, 0, 0},
      {"no item, no button", 1909, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    DemoCommandAnswer a = DemoCommandReady(c.query, c.hasButton, c.buttonState, c.itemExists, c.itemEnabled);
    EXPECT_EQ(a.ready, c.ready) << c.what;
    EXPECT_EQ(a.pointAtButton, c.point) << c.what;
  }
}

class ChannelHintTest : public testing::Test {
 protected:
  void SetUp() override {
    // Other suites may leave their channel table behind: free it, not drop it.
    FreeChannelTable();
    ChannelModel() = ChannelModelState();
    // Set after the reset, which would overwrite it, and before SelectFunctionTables, which is
    // passed no family.
    ChannelModel().Family = kFamilyA;
    SelectFunctionTables();
    ASSERT_TRUE(AllocChannelTable());
  }
  void TearDown() override {
    FreeChannelTable();
    ChannelModel() = ChannelModelState();
    // The table label written by one test sits in the global settings and would otherwise reach
    // later tests.
    Settings().Luts = LutTable();
  }
  SampleValue& Reading(int channel) { return ChannelModel().Channels->Published(channel).Slots[kSlotDisplay]; }
  static std::string Hint(int channel) {
    char out[200];
    GetChannelHintText(channel, out, sizeof out);
    return out;
  }
};

TEST_F(ChannelHintTest, InputChannelShowsUnitOfItsRangeAndCoupling) {
  const FunctionEntry* row = FunctionRow(1);
  ASSERT_NE(row, nullptr);
  char unit[16];
  // The unit is trimmed in a local copy, because TrimBlanks works in place and the table row must
  // stay as it is.
  CopyBounded(unit, row->Unit, sizeof unit);
  TrimBlanks(unit);
  struct Case {
    char coupling;
    const char* suffix;
  } cases[] = {{'C', " ACDC]"}, {'A', " AC]"}, {'D', " DC]"}, {' ', "]"}};
  for (const Case& c : cases) {
    Reading(2).Range = 1;
    Reading(2).Coupling = c.coupling;
    const std::string hint = Hint(2);
    const std::string tail = std::string("  [") + unit + c.suffix;
    // Without this check a hint shorter than the tail would wrap the unsigned start position, and
    // substr would throw.
    ASSERT_GE(hint.size(), tail.size());
    EXPECT_EQ(hint.substr(hint.size() - tail.size()), tail) << hint;
  }
}

TEST_F(ChannelHintTest, LinearisedChannelShowsItsTableName) {
  strcpy(Settings().Luts.Entries[4].Label, "PT100");
  // The last function row makes the hint take its unit from the table label; channel 4 reads
  // Entries[4], the same index.
  Reading(4).Range = FunctionEntryCount() - 1;
  Reading(4).Coupling = 'D';
  const std::string hint = Hint(4);
  EXPECT_NE(hint.find("  [PT100 DC]"), std::string::npos) << hint;
}

TEST_F(ChannelHintTest, CalculatedChannelWithoutDefinitionHasAnEmptyUnit) {
  const std::string hint = Hint(10);
  EXPECT_EQ(hint.substr(hint.size() - 4), "  []") << hint;
  char out[4];
  // `out` is not initialised, so the call itself must write the terminator even when it has no
  // text for the channel.
  GetChannelHintText(25, out, sizeof out);
  EXPECT_STREQ(out, "");
}

}  // namespace
