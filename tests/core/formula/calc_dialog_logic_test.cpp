/*
 * Drives the calculated-channel dialog functions without a window: definitions are stored,
 * checked, deleted and compared, and the results are read back from the global definition list.
 * The fixture routes message boxes into a vector, so a refusal can be checked by its message id as
 * well as by its return value. Definitions, services and the channel model are global state, so
 * SetUp empties or saves them and TearDown puts them back before the next test.
 */
#include "core/formula/calc_dialog_logic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/text_ids.h"
#include "core/formula/formula_host.h"

namespace {

// Points at the running test's messages_, because the hook is a plain function that cannot capture
// the fixture. It is null between tests, and RecordMessage then drops the id.
std::vector<int>* g_messages = nullptr;

int RecordMessage(void*, unsigned, int id, const char*) {
  if (g_messages) g_messages->push_back(id);
  return 1;
}

int g_owner;
// A non-null owner makes compile errors show a message; with null they would stay silent and
// messages_ would miss them.
void* const kOwner = &g_owner;

class CalcDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    savedModel_ = ChannelModel();
    g_messages = &messages_;
    FormulaServices().messageBox = RecordMessage;
    // Called twice so that both the current and the previous set of channel names become "CH1" to
    // "CH10"; one call would leave older names readable in formulas.
    UpdateChannelTokenNames(nullptr);
    UpdateChannelTokenNames(nullptr);
    ClearCalcChannels();
    ASSERT_EQ(AllocCalcTokens(1), 1);
  }
  void TearDown() override {
    ClearCalcChannels();
    ResetFormulaServices();
    g_messages = nullptr;
    ChannelModel() = savedModel_;
  }
  // Lists the names in slot order, so a comparison also checks how slots moved after a deletion.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int k = 0; k < CalcChannelCount(); ++k) names.push_back(CalcDefinitionAt(k)->Name);
    return names;
  }

  std::vector<int> messages_;
  ChannelModelState savedModel_;
};

TEST_F(CalcDialogTest, UnnamedChannelsNeverReplaceExistingOnes) {
  EXPECT_EQ(StoreCalcFields(kOwner, "", "CH1", "V").slot, 0);
  EXPECT_EQ(StoreCalcFields(kOwner, "  ", "CH2", "V").slot, 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"___0", "___1"}));
  // With "___0" deleted one channel is left, and "___1" is taken: a new
  // unnamed channel is added under a free name instead of replacing it.
  RemoveCalcDefinition(0);
  CalcStoreResult r = StoreCalcFields(kOwner, "", "CH3", "");
  EXPECT_EQ(r.slot, 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"___1", "___2"}));
  // The removal moved "CH2" down from slot 1 to slot 0, and the later store left it untouched.
  EXPECT_STREQ(CalcDefinitionAt(0)->Formula, "CH2");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(CalcDialogTest, StoringByNameReplacesOrAdds) {
  ASSERT_EQ(StoreCalcFields(kOwner, "Power", "CH1*CH2", "W").slot, 0);
  ASSERT_EQ(StoreCalcFields(kOwner, "Ratio", "CH1/CH2", "").slot, 1);
  // The trailing blank is dropped before the name is looked up, so this replaces slot 0. The blank
  // inside the unit goes too, giving "kW".
  CalcStoreResult r = StoreCalcFields(kOwner, "Power ", "CH3*CH4", "k W");
  EXPECT_EQ(r.slot, 0);
  EXPECT_EQ(CalcChannelCount(), 2);
  EXPECT_STREQ(CalcDefinitionAt(0)->Formula, "CH3*CH4");
  EXPECT_STREQ(CalcDefinitionAt(0)->Unit, "kW");
  // One bit for each input channel used, CH1 being bit 0: CH3 and CH4 give 4 + 8 = 0xC.
  EXPECT_EQ(CalcInputMask(0), 0xC);
}

TEST_F(CalcDialogTest, StoreRefusesWithAMessage) {
  for (int k = 0; k < 10; ++k) StoreCalcFields(kOwner, ("c" + std::to_string(k)).c_str(), "CH1", "");
  ASSERT_EQ(CalcChannelCount(), 10);
  CalcStoreResult full = StoreCalcFields(kOwner, "new", "CH1", "");
  EXPECT_EQ(full.slot, -1);
  EXPECT_EQ(full.message, text_id::kCalcTenDefined);
  EXPECT_EQ(CheckTypedCalcName(kOwner, "new"), 1);
  EXPECT_EQ(CheckTypedCalcName(kOwner, "c3"), 0);
  // One message comes from the refused store and one from checking "new". Checking "c3" adds none,
  // since an existing name needs no free slot.
  EXPECT_EQ(messages_, (std::vector<int>{text_id::kCalcTenDefined, text_id::kCalcTenDefined}));

  messages_.clear();
  CalcStoreResult empty = StoreCalcFields(kOwner, "c1", "  ", "");
  EXPECT_EQ(empty.slot, -1);
  EXPECT_EQ(empty.message, text_id::kCalcEmptyFormula);
  // A compile error puts the caret at the error and keeps the old definition.
  CalcStoreResult bad = StoreCalcFields(kOwner, "c1", "CH1+xyz", "");
  EXPECT_EQ(bad.slot, -1);
  // The caret is the zero-based offset of the unknown name: "CH1+" takes positions 0 to 3, so
  // "xyz" starts at 4.
  EXPECT_EQ(bad.caret, 4);
  EXPECT_STREQ(CalcDefinitionAt(1)->Formula, "CH1");
  EXPECT_EQ(messages_, (std::vector<int>{text_id::kCalcEmptyFormula, text_id::kFormulaUnknownName}));
}

TEST_F(CalcDialogTest, DeletingRenumbersTheViewSets) {
  for (const char* name : {"A", "B", "C"}) StoreCalcFields(kOwner, name, "CH1", "");
  ViewChannelSets sets{};
  sets.LoggerCalc[0] = {12, 1, 1};      // #C
  sets.LoggerCalc[1] = {0, 1, 1};       // input channel 1
  sets.ChannelWinCalc[2] = {11, 1, 1};  // #B
  sets.XyCalc[0] = {10, 1, 1};          // #A, before the deleted one
  sets.RecorderCalc[3] = {12, 1, 0};    // disabled slot: renumbered, not counted
  // Views number the input channels 0 to 9 and the calculated ones from 10, so deleting slot 1
  // removes channel 11. A slot showing 11 is disabled and 12 becomes 11. The result flags the sets
  // where an enabled slot was affected, which leaves out the XY set with its lower number 10.
  int used = DeleteCalcChannel(1, &sets);
  EXPECT_EQ(used, kCalcSetLogger | kCalcSetChannelWindows);
  EXPECT_EQ(sets.LoggerCalc[0].Channel, 11);  // the logger shows #C as #B
  EXPECT_EQ(sets.LoggerCalc[0].Enabled, 1);
  EXPECT_EQ(sets.LoggerCalc[1].Channel, 0);
  EXPECT_EQ(sets.ChannelWinCalc[2].Enabled, 0);
  EXPECT_EQ(sets.XyCalc[0].Channel, 10);
  EXPECT_EQ(sets.RecorderCalc[3].Channel, 11);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "C"}));
}

TEST_F(CalcDialogTest, InsertsButtonTextsWithinTheLimit) {
  struct Case {
    int control;
    const char* text;
    // How many characters the caret steps back from the end of the inserted text; 1 puts it
    // between the parentheses of "sin()".
    int back;
  } cases[] = {
      {kCalcInsertChannelFirst, "CH1", 0},
      {kCalcInsertChannelFirst + 9, "CH10", 0},
      {kCalcInsertFunctionFirst, "sin()", 1},
      {kCalcInsertFunctionFirst + 10, "^", 0},
      {kCalcInsertFunctionFirst + 11, "dB()", 1},
      {kCalcInsertOperatorFirst + 9, "SUM:", 0},
      {kCalcInsertDigitFirst + 7, "7", 0},
      {kCalcInsertPrefixFirst + 2, "\xB5", 0},
      {kCalcInsertPoint, ".", 0},
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, so a call that leaves it unset fails the comparison.
    int back = -1;
    const char* text = CalcInsertText(c.control, &back);
    ASSERT_NE(text, nullptr) << c.control;
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(back, c.back) << c.control;
  }
  EXPECT_EQ(CalcInsertText(4122, nullptr), nullptr);

  char formula[kMaxFormulaLength + 1] = "CH1*";
  int caret = -1;
  // Equal start and end insert without replacing: the caret lands at 4 + 5 - 1 = 8, inside the
  // parentheses. The next call has 0 to 3 selected and overwrites "CH1".
  ASSERT_EQ(InsertIntoFormula(formula, sizeof formula, 4, 4, "sin()", 1, &caret), 1);
  EXPECT_STREQ(formula, "CH1*sin()");
  EXPECT_EQ(caret, 8);
  ASSERT_EQ(InsertIntoFormula(formula, sizeof formula, 0, 3, "CH2", 0, &caret), 1);
  EXPECT_STREQ(formula, "CH2*sin()");
  EXPECT_EQ(caret, 3);
  // One character short of the limit: the first "+" just fits, and the second is refused with the
  // text left at full length.
  std::string full(kMaxFormulaLength - 1, '1');
  snprintf(formula, sizeof formula, "%s", full.c_str());
  EXPECT_EQ(InsertIntoFormula(formula, sizeof formula, 0, 0, "+", 0, &caret), 1);
  EXPECT_EQ(InsertIntoFormula(formula, sizeof formula, 0, 0, "+", 0, &caret), 0);
  EXPECT_EQ(strlen(formula), static_cast<size_t>(kMaxFormulaLength));
}

TEST_F(CalcDialogTest, UnitListHoldsTheFamilysDistinctUnits) {
  ChannelModel().Family = kFamilyO;
  SelectFunctionTables();
  char units[40][kMaxCalcUnitLength + 1];
  int n = BuildCalcUnitList("W", units, 40);
  std::vector<std::string> list(units, units + n);
  // The literals are split because a hex escape takes in all hex digits that follow, so "\xB5A"
  // would swallow the A.
  EXPECT_EQ(list, (std::vector<std::string>{"mV", "V",
                                            "\xB5"
                                            "A",
                                            "mA", "A", "Hz", "kHz", "Ohm", "kOhm", "MOhm",
                                            "\xB0"
                                            "C",
                                            "\xB0"
                                            "F",
                                            "W"}));
  // "V" is already among the family's 12 units and is not added again, while "W" above made 13.
  // The next call stops at the capacity of 3.
  EXPECT_EQ(BuildCalcUnitList("V", units, 40), 12);
  EXPECT_EQ(BuildCalcUnitList("", units, 3), 3);
}

TEST_F(CalcDialogTest, DecidesWhenViewsAreRecreated) {
  // In these rows state is 0 for no data, 1 for stored and 2 for live data, and the modes combine
  // the same values as flags. A changed definition matters only if the mode has the flag of the
  // data shown; a changed mode is enough by itself.
  struct Case {
    int changed, oldMode, newMode, state, result;
  } cases[] = {
      {0, 3, 3, 2, 0},  // nothing changed
      {1, 3, 3, 0, 0},  // no data shown
      {1, 2, 2, 2, 1},  // live data with the live flag
      {1, 1, 1, 2, 0},  // live data, only the stored-data flag
      {1, 1, 1, 1, 1},  // stored data with its flag
      {0, 0, 3, 1, 1},  // the mode changed
      {0, 3, 0, 2, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CalcViewsNeedRecreating(c.changed, c.oldMode, c.newMode, c.state), c.result)
        << c.changed << c.oldMode << c.newMode << c.state;
  EXPECT_EQ(CalcShowSwitchVisible(1, 3), 1);
  EXPECT_EQ(CalcShowSwitchVisible(1, 7), 0);
  EXPECT_EQ(CalcShowSwitchVisible(0, 3), 0);
}

TEST_F(CalcDialogTest, PendingChangesAreDetected) {
  StoreCalcFields(kOwner, "Power", "CH1*CH2", "W");
  EXPECT_EQ(CalcFieldsChanged(0, "Power", "CH1*CH2", "W"), 0);
  EXPECT_EQ(CalcFieldsChanged(0, "Power", "CH1*CH3", "W"), 1);
  EXPECT_EQ(CalcFieldsChanged(0, "Power", "CH1*CH2", ""), 1);
  // Slot -1 stands for no stored definition, so the fields are compared with empty ones, and a
  // formula of blanks counts as empty.
  EXPECT_EQ(CalcFieldsChanged(-1, "", " ", ""), 0);
  EXPECT_EQ(CalcFieldsChanged(-1, "", "CH1", ""), 1);
}

}  // namespace
