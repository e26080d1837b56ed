// The calculated-channel dialog (4100) opened by SetupCalc from its template
// and driven like a user would.
#include <cstdio>
#include <cstring>

#include "common/text_ids.h"
#include "core/formula/calc_channels.h"
#include "core/formula/calc_dialog_logic.h"
#include "core/formula/formula_host.h"
#include "core/datafile/mdf_format.h"
#include "core/settings/settings_state.h"
#include "tests/test_support.h"
#include "tests/win/dialogs/dialog_fixture.h"
#include "core/formula/win/calc_dialog.h"
#include "core/shell/win/ui_win.h"

namespace {

using vt_test::Caption;
using vt_test::Command;
using vt_test::SetText;
using vt_test::Shown;
using vt_test::Text;

// The hooks are plain function pointers and cannot capture a fixture, so what they record is kept
// in globals that SetUp resets.
int g_recreated = 0;
void CountRecreation() { ++g_recreated; }

std::string g_chosenFile;
int g_fileDialogs = 0;
// Takes the place of the file dialog: it hands back g_chosenFile and counts the call. An empty
// g_chosenFile gives 0, as if no file had been chosen.
int ChooseTestFile(HWND, int, char* path) {
  ++g_fileDialogs;
  snprintf(path, kCalcFilePath, "%s", g_chosenFile.c_str());
  return g_chosenFile.empty() ? 0 : 1;
}

// Takes a definition line: the name in quotes, the formula, then an optional unit. The ASSERT
// leaves just this helper, so a test goes on after a line that failed to parse.
void Define(const char* line) { ASSERT_EQ(ParseCalcLine(line), 1) << line; }

// Definitions, settings, program state and the two hooks are global, so each test starts by
// bringing them to a known state. The driver runs the dialog with a script that acts as the user,
// and the boxes the dialog shows are collected in driver_.boxes and answered from driver_.answers.
class CalcDialogTest : public vt_test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ResetFormulaServices();
    ASSERT_EQ(AllocCalcTokens(1), 1);
    ClearCalcChannels();
    Settings().View.CalcDisplayMode = 0;
    SetCalcSiPrefixes(0);
    Program.state = 0;
    Program.viewMode = 0;
    Program.StoredDataView = 0;
    ChannelModel().ViewSets = ViewChannelSets();
    g_recreated = 0;
    g_fileDialogs = 0;
    g_chosenFile.clear();
    // The hooks are saved before they are replaced, so that TearDown can put them back for later
    // tests.
    savedRecreate_ = CalcRecreateViews;
    savedFileDialog_ = CalcFileDialog;
    CalcRecreateViews = CountRecreation;
    CalcFileDialog = ChooseTestFile;
  }
  void TearDown() override {
    CalcRecreateViews = savedRecreate_;
    CalcFileDialog = savedFileDialog_;
    ClearCalcChannels();
    Program.state = 0;
    Program.viewMode = 0;
  }
  // Runs SetupCalc with the script and returns its result, which the tests read as whether
  // something changed. The script has to close the dialog itself, or the kLeftOpen check fails.
  int Open(const std::function<void(HWND)>& script, int showSwitch = 1) {
    INT_PTR changed =
        driver_.Run([&] { return static_cast<INT_PTR>(SetupCalc(nullptr, showSwitch)); }, script);
    EXPECT_NE(changed, vt_test::ModalDriver::kLeftOpen);
    return static_cast<int>(changed);
  }
  static int ListCount(HWND d) {
    return static_cast<int>(SendDlgItemMessageA(d, kCalcList, LB_GETCOUNT, 0, 0));
  }
  static int ListSelection(HWND d) {
    return static_cast<int>(SendDlgItemMessageA(d, kCalcList, LB_GETCURSEL, 0, 0));
  }
  static std::string ListItem(HWND d, int i) {
    char text[100] = "";
    SendDlgItemMessageA(d, kCalcList, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    return text;
  }
  // Selecting a row as a click does: the selection, then the notification.
  static void SelectRow(HWND d, int i) {
    SendDlgItemMessageA(d, kCalcList, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    // LB_SETCURSEL does not notify the parent, so without this message the dialog would not learn
    // of the new row.
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(kCalcList, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(d, kCalcList)));
  }
  // Fills the fields without storing them: until Store is pressed they are pending changes, which
  // OK, Cancel or a change of row may ask about.
  static void FillFields(HWND d, const char* name, const char* formula, const char* unit) {
    SetText(d, kCalcNameEdit, name);
    SetText(d, kCalcFormulaEdit, formula);
    SetText(d, kCalcUnitCombo, unit);
  }

  void (*savedRecreate_)() = nullptr;
  int (*savedFileDialog_)(HWND, int, char*) = nullptr;
};

TEST_F(CalcDialogTest, StoreAddsADefinitionAndOkKeepsIt) {
  int changed = Open([&](HWND d) {
    EXPECT_EQ(Caption(d), LanguageText(23116));
    EXPECT_EQ(Text(d, IDCANCEL), LanguageText(23117));
    EXPECT_EQ(Text(d, 31287), LanguageText(23119));
    EXPECT_EQ(Text(d, kCalcInsertChannelFirst), ChannelTokenName(0));
    EXPECT_EQ(ListCount(d), 0);
    FillFields(d, "Power", "CH1*CH2", "W");
    Command(d, kCalcStoreButton);
    EXPECT_EQ(ListCount(d), 1);
    EXPECT_EQ(ListItem(d, 0), "#A: Power");
    EXPECT_EQ(ListSelection(d), 0);
    Command(d, IDOK);
  });
  EXPECT_EQ(changed, 1);
  EXPECT_TRUE(driver_.boxes.empty());
  ASSERT_EQ(CalcChannelCount(), 1);
  EXPECT_STREQ(CalcDefinitionAt(0)->Name, "Power");
  EXPECT_STREQ(CalcDefinitionAt(0)->Unit, "W");
  // Tokens show that the formula was stored compiled and not just as text.
  EXPECT_GT(CalcDefinitionAt(0)->TokenCount, 0);
  EXPECT_EQ(g_recreated, 0);  // no data shown
}

TEST_F(CalcDialogTest, InsertButtonsBuildTheFormulaAtTheCaret) {
  Open([&](HWND d) {
    Command(d, kCalcInsertFunctionFirst);      // "sin()", caret between the parentheses
    Command(d, kCalcInsertChannelFirst);       // channel 1
    Command(d, kCalcInsertOperatorFirst + 2);  // "*"
    Command(d, kCalcInsertDigitFirst + 2);
    Command(d, kCalcInsertPoint);
    Command(d, kCalcInsertDigitFirst + 5);
    Command(d, kCalcInsertPrefixFirst + 3);  // "m"
    // Each button inserts at the caret and leaves it behind the new text, so everything lands
    // before the closing parenthesis that the first button made.
    const std::string expected = std::string("sin(") + ChannelTokenName(0) + "*2.5m)";
    EXPECT_EQ(Text(d, kCalcFormulaEdit), expected);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, kCalcFormulaEdit));
    // Nothing is inserted that would make the formula longer than 128 characters.
    const std::string full(127, '1');
    SetText(d, kCalcFormulaEdit, full);
    // The caret is put at the end, so that the "+" that still fits is appended there.
    SendDlgItemMessageA(d, kCalcFormulaEdit, EM_SETSEL, 127, 127);
    // 127 + 2 characters would make 129, one over the limit, so the whole insertion is dropped and
    // not just its second letter.
    Command(d, kCalcInsertOperatorFirst + 7);  // "pi"
    EXPECT_EQ(Text(d, kCalcFormulaEdit), full);
    Command(d, kCalcInsertOperatorFirst);  // "+" still fits
    EXPECT_EQ(Text(d, kCalcFormulaEdit), full + "+");
    Command(d, kCalcClearFormulaButton);
    EXPECT_EQ(Text(d, kCalcFormulaEdit), "");
    Command(d, IDOK);
  });
  EXPECT_EQ(CalcChannelCount(), 0);
}

TEST_F(CalcDialogTest, StoreRefusesAnEmptyFormulaAndABadOne) {
  Open([&](HWND d) {
    FillFields(d, "Nothing", "", "");
    Command(d, kCalcStoreButton);
    ASSERT_EQ(driver_.boxes.size(), 1u);
    EXPECT_EQ(driver_.boxes[0], LanguageText(text_id::kCalcEmptyFormula));
    // The second parenthesis is not closed, so this formula gets past the check for an empty one
    // and fails in the compiler.
    FillFields(d, "Bad", "CH1*(CH2", "");
    Command(d, kCalcStoreButton);
    EXPECT_EQ(driver_.boxes.size(), 2u);  // the compiler's message
    EXPECT_EQ(ListCount(d), 0);
    // The refused input is still in the fields. Emptying them leaves nothing pending for Cancel to
    // ask about.
    SetText(d, kCalcFormulaEdit, "");
    SetText(d, kCalcNameEdit, "");
    Command(d, IDCANCEL);
  });
  EXPECT_EQ(CalcChannelCount(), 0);
}

// An unnamed channel is added under a free name: the count of defined
// channels would name "___1" here, which is taken.
TEST_F(CalcDialogTest, AnUnnamedChannelNeverReplacesAnExistingOne) {
  Define("\"___1\" CH2 V");
  Open([&](HWND d) {
    FillFields(d, "", "CH3", "");
    Command(d, kCalcStoreButton);
    EXPECT_EQ(ListCount(d), 2);
    EXPECT_EQ(ListItem(d, 0), "#A: ___1");
    EXPECT_EQ(ListItem(d, 1), "#B: ___2");
    Command(d, IDOK);
  });
  EXPECT_TRUE(driver_.boxes.empty());
  ASSERT_EQ(CalcChannelCount(), 2);
  // ChannelTokenName counts from zero, so 1 stands for CH2: the existing channel kept its own
  // formula.
  EXPECT_STREQ(CalcDefinitionAt(0)->Formula, ChannelTokenName(1));
  EXPECT_STREQ(CalcDefinitionAt(1)->Formula, "CH3");
}

// A formula set past the field's limit is refused as too long, with the caret
// where it stops fitting, instead of being cut to a formula of its own.
TEST_F(CalcDialogTest, AFormulaBeyondTheLimitIsRefusedNotCut) {
  // The text has 3 + 125 + 4 = 132 characters. Cut at 128 it would be "CH1" and blanks, a valid
  // formula with another meaning, which is why it must be refused.
  const std::string tooLong = "CH1" + std::string(125, ' ') + "+CH2";
  Open([&](HWND d) {
    FillFields(d, "Long", tooLong.c_str(), "");
    // Makes sure that the field holds the whole text, so that the refusal comes from Store and not
    // from an edit control that shortened it.
    ASSERT_EQ(Text(d, kCalcFormulaEdit), tooLong);
    Command(d, kCalcStoreButton);
    ASSERT_EQ(driver_.boxes.size(), 1u);
    EXPECT_EQ(driver_.boxes[0], LanguageText(text_id::kFormulaTooManyTokens));
    DWORD start = 0, end = 0;
    SendDlgItemMessageA(d, kCalcFormulaEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                        reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, static_cast<DWORD>(kMaxFormulaLength));
    EXPECT_EQ(ListCount(d), 0);
    driver_.answers = {IDNO};  // drop the pending fields at Cancel
    Command(d, IDCANCEL);
  });
  EXPECT_EQ(CalcChannelCount(), 0);
}

// Pending changes at OK: Yes stores them, No drops them, Cancel keeps the
// dialog open.
TEST_F(CalcDialogTest, PendingChangesAreAskedForAtOk) {
  struct Case {
    std::vector<int> answers;
    int definitions;
  };
  // The third case needs two answers: Cancel returns to the dialog, and the second OK asks again
  // and gets No.
  const Case cases[] = {{{IDYES}, 1}, {{IDNO}, 0}, {{IDCANCEL, IDNO}, 0}};
  for (const Case& c : cases) {
    // All cases run in one test body, so what SetUp cleared has to be cleared again for each.
    ClearCalcChannels();
    driver_.boxes.clear();
    driver_.answers.assign(c.answers.begin(), c.answers.end());
    Open([&](HWND d) {
      FillFields(d, "Sum", "CH1+CH2", "V");
      Command(d, IDOK);
      // With Yes or No the first OK has already closed the dialog, so just the Cancel case presses
      // it again.
      if (c.answers[0] == IDCANCEL) {
        EXPECT_TRUE(IsWindowVisible(d));
        Command(d, IDOK);
      }
    });
    // One box for each answer: no question was skipped and none was asked twice.
    EXPECT_EQ(driver_.boxes.size(), c.answers.size());
    EXPECT_EQ(driver_.boxes[0], LanguageText(text_id::kCalcKeepChanges));
    EXPECT_EQ(CalcChannelCount(), c.definitions);
  }
}

TEST_F(CalcDialogTest, SelectingAnotherRowShowsItAfterAskingForPendingChanges) {
  Define("\"One\" CH1 V");
  Define("\"Two\" CH2 A");
  Open([&](HWND d) {
    EXPECT_EQ(ListSelection(d), 0);
    EXPECT_EQ(Text(d, kCalcNameEdit), "One");
    EXPECT_EQ(Text(d, kCalcUnitCombo), "V");
    SelectRow(d, 1);
    // Nothing was edited, so the change of row asks no question.
    EXPECT_TRUE(driver_.boxes.empty());
    EXPECT_EQ(Text(d, kCalcNameEdit), "Two");
    EXPECT_EQ(Text(d, kCalcFormulaEdit), std::string(ChannelTokenName(1)));
    // An edited formula: Cancel stays on the row, No moves on and drops it.
    SetText(d, kCalcFormulaEdit, "CH2*2");
    driver_.answers = {IDCANCEL, IDNO};
    SelectRow(d, 0);
    // SelectRow had already moved the list to row 0, so the dialog has to set the selection back
    // to row 1 on Cancel.
    EXPECT_EQ(ListSelection(d), 1);
    EXPECT_EQ(Text(d, kCalcFormulaEdit), "CH2*2");
    SelectRow(d, 0);
    EXPECT_EQ(Text(d, kCalcNameEdit), "One");
    Command(d, IDOK);
  });
  EXPECT_EQ(driver_.boxes.size(), 2u);
  // The dropped edit "CH2*2" did not reach the stored definition.
  EXPECT_STREQ(CalcDefinitionAt(1)->Formula, ChannelTokenName(1));
}

TEST_F(CalcDialogTest, UnitListHoldsTheFamilyUnitsAndTheChannelsOwn) {
  const int family = ChannelModel().Family;
  ChannelModel().Family = kFamilyI;
  // Called after the family is set, here and again when it is restored at the end, so that the
  // tables match the family in use.
  SelectFunctionTables();
  Define("\"Odd\" CH1 Zz");
  Open([&](HWND d) {
    char units[200][kMaxCalcUnitLength + 1];
    // The expected count comes from the same list builder, given the unit of the shown channel, so
    // the test does not depend on a fixed number of units.
    const int expected = BuildCalcUnitList("Zz", units, 200);
    EXPECT_GT(expected, 20);
    ASSERT_EQ(SendDlgItemMessageA(d, kCalcUnitCombo, CB_GETCOUNT, 0, 0), expected);
    // A start of -1 searches the list from its top. The result is an index from 0 when the text is
    // found and CB_ERR, which is negative, when it is not.
    for (const char* unit : {"mV", "kWh", "Zz"})
      EXPECT_GE(SendDlgItemMessageA(d, kCalcUnitCombo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(unit)),
                0)
          << unit;
    for (const char* pseudo : {"LUT", "CAL"})
      EXPECT_LT(SendDlgItemMessageA(d, kCalcUnitCombo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(pseudo)),
                0)
          << pseudo;
    EXPECT_EQ(Text(d, kCalcUnitCombo), "Zz");
    Command(d, IDOK);
  });
  // The channel model outlives this test, so the former family is put back.
  ChannelModel().Family = family;
  SelectFunctionTables();
}

// A stored definition recreates the views only while data is shown and the
// calculated display mode covers that kind of data (2 live, 1 stored).
TEST_F(CalcDialogTest, ViewsAreRecreatedWhenTheModeCoversTheDataShown) {
  struct Case {
    int state, storedView, mode, recreated;
  };
  // The mode works as a sum of 1 for stored and 2 for live data. State 2 without the stored view
  // is live: mode 3 covers it, mode 1 does not. State 2 with the stored view, and state 1, count
  // as stored, so mode 1 covers them and mode 2 does not. State 0 shows no data, so even mode 3
  // recreates nothing.
  const Case cases[] = {{2, 0, 3, 1}, {2, 0, 1, 0}, {2, 1, 1, 1}, {1, 0, 2, 0}, {1, 0, 1, 1}, {0, 0, 3, 0}};
  for (const Case& c : cases) {
    ClearCalcChannels();
    Program.state = c.state;
    Program.StoredDataView = c.storedView;
    Settings().View.CalcDisplayMode = c.mode;
    g_recreated = 0;
    // The show switch is not offered here, since its state would replace the mode under test at
    // OK.
    int changed = Open(
        [&](HWND d) {
          FillFields(d, "P", "CH1*CH2", "W");
          Command(d, kCalcStoreButton);
          Command(d, IDOK);
        },
        0);
    // The definition counts as a change in each case, whether or not the views are recreated.
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(g_recreated, c.recreated) << c.state << " " << c.storedView << " " << c.mode;
  }
  Program.StoredDataView = 0;
}

// Deleting #B renumbers the calculated sets: a view that showed #C shows it
// as #B, and the shown view is recreated.
TEST_F(CalcDialogTest, DeleteRenumbersTheViewSetsAndRecreatesTheShownView) {
  Define("\"A\" CH1");
  Define("\"B\" CH2");
  Define("\"C\" CH3");
  ViewChannelSets& sets = ChannelModel().ViewSets;
  // Calculated channels are numbered from 10 in the sets: 10 is #A, 11 is #B and 12 is #C. After
  // #B is deleted, 12 has to become 11 while 10 stays.
  sets.LoggerCalc[0] = {12, 1, 1};
  sets.RecorderCalc[0] = {10, 1, 1};
  Program.state = 2;
  Program.viewMode = 3;  // the logger
  driver_.answers = {IDCANCEL, IDOK};
  int changed = Open([&](HWND d) {
    SelectRow(d, 1);
    Command(d, kCalcDeleteButton);  // Cancel: kept
    EXPECT_EQ(ListCount(d), 3);
    Command(d, kCalcDeleteButton);
    EXPECT_EQ(ListCount(d), 2);
    EXPECT_EQ(ListItem(d, 1), "#B: C");
    // The row that moved up into the deleted place is now the one shown in the fields.
    EXPECT_EQ(Text(d, kCalcNameEdit), "C");
    Command(d, IDOK);
  });
  ASSERT_EQ(driver_.boxes.size(), 2u);
  char format[200], expected[200];
  LoadStringX(text_id::kCalcDeleteOne, format, sizeof format);
  snprintf(expected, sizeof expected, format, "B");
  EXPECT_EQ(driver_.boxes[0], expected);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(sets.LoggerCalc[0].Channel, 11);
  EXPECT_EQ(sets.RecorderCalc[0].Channel, 10);
  // SetUp left the display mode at 0, so this recreation does not depend on a mode that covers
  // live data.
  EXPECT_EQ(g_recreated, 1);
}

TEST_F(CalcDialogTest, CancelWithoutEditsChangesNothing) {
  Define("\"Keep\" CH1*2 V");
  // Live data with a mode that covers it is the setting in which a stored definition would
  // recreate the views, so the count of 0 below is the work of Cancel.
  Settings().View.CalcDisplayMode = 3;
  Program.state = 2;
  int changed = Open([&](HWND d) { Command(d, IDCANCEL); });
  EXPECT_EQ(changed, 0);
  EXPECT_TRUE(driver_.boxes.empty());
  ASSERT_EQ(CalcChannelCount(), 1);
  EXPECT_STREQ(CalcDefinitionAt(0)->Name, "Keep");
  EXPECT_EQ(Settings().View.CalcDisplayMode, 3);
  EXPECT_EQ(g_recreated, 0);
}

// The show switch: hidden when not offered; when offered its state becomes
// the calculated display mode, which recreates the views while data is shown.
TEST_F(CalcDialogTest, ShowSwitchSetsTheDisplayMode) {
  Program.state = 2;
  int changed = Open(
      [&](HWND d) {
        EXPECT_FALSE(Shown(d, kCalcShowSwitch));
        // Even a hidden switch that is clicked must not change the mode when it was not offered.
        vt_test::Click(d, kCalcShowSwitch);
        Command(d, IDOK);
      },
      0);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(Settings().View.CalcDisplayMode, 0);

  changed = Open([&](HWND d) {
    EXPECT_TRUE(Shown(d, kCalcShowSwitch));
    vt_test::Click(d, kCalcShowSwitch);
    vt_test::Click(d, kCalcSiSwitch);
    Command(d, IDOK);
  });
  EXPECT_EQ(changed, 1);
  // One click on the switch turns on both kinds of data at once, 1 + 2.
  EXPECT_EQ(Settings().View.CalcDisplayMode, 3);
  EXPECT_EQ(CalcSiPrefixes(), 1);
  // Two settings changed at this OK, but the views are recreated just once.
  EXPECT_EQ(g_recreated, 1);

  // Files of type 7 cannot show calculated channels: no switch while one is open.
  Program.state = 1;
  const int type = Recording().type;
  Recording().type = 7;
  Open([&](HWND d) {
    // Open offers the switch by default, so it is the file type that hides it here.
    EXPECT_FALSE(Shown(d, kCalcShowSwitch));
    Command(d, IDOK);
  });
  Recording().type = type;
  // Closing with OK while the switch is hidden leaves the mode as it was.
  EXPECT_EQ(Settings().View.CalcDisplayMode, 3);
}

TEST_F(CalcDialogTest, TypingANewNameWithTenDefinedWarns) {
  // Defines N0 to N9, which makes "N3" a taken name below and "New" an eleventh one.
  for (int k = 0; k < 10; ++k) {
    char line[40];
    snprintf(line, sizeof line, "\"N%d\" CH1", k);
    Define(line);
  }
  Open([&](HWND d) {
    EXPECT_TRUE(driver_.boxes.empty());  // showing a definition is no typing
    SetText(d, kCalcNameEdit, "N3");
    EXPECT_TRUE(driver_.boxes.empty());  // an existing name may be replaced
    SetText(d, kCalcNameEdit, "New");
    ASSERT_EQ(driver_.boxes.size(), 1u);
    EXPECT_EQ(driver_.boxes[0], LanguageText(text_id::kCalcTenDefined));
    // The typed name is still pending, so Cancel asks about it, and No drops it.
    driver_.answers = {IDNO};
    Command(d, IDCANCEL);
  });
  EXPECT_EQ(CalcChannelCount(), 10);
}

TEST_F(CalcDialogTest, FilesSaveLoadAndAdd) {
  vt_test::TempDir dir;
  g_chosenFile = dir.File("set.mdc");
  Define("\"Power\" CH1*CH2 W");
  Define("\"Diff\" CH1-CH2");
  // One answer is for deleting all, the other for the second load. The first load finds an empty
  // list and must not use one up.
  driver_.answers = {IDYES, IDYES};
  Open([&](HWND d) {
    Command(d, kCalcSaveButton);
    Command(d, kCalcDeleteAllButton);
    EXPECT_EQ(ListCount(d), 0);
    Command(d, kCalcLoadReplaceButton);  // nothing to replace: no question
    EXPECT_EQ(ListCount(d), 2);
    Command(d, kCalcLoadReplaceButton);  // Yes: replaced by the same two
    EXPECT_EQ(ListCount(d), 2);
    Command(d, kCalcLoadAddButton);  // the names are taken: nothing added
    EXPECT_EQ(ListCount(d), 2);
    Command(d, IDOK);
  });
  // One for saving, two for loading with replacement and one for adding.
  EXPECT_EQ(g_fileDialogs, 4);
  EXPECT_EQ(driver_.boxes.size(), 2u);  // delete all, load replacing
  // The saved line has the form that Define takes, ended by a carriage return and a line feed.
  EXPECT_NE(vt_test::ReadBytes(g_chosenFile).find("\"Power\" CH1*CH2 W\r\n"), std::string::npos);
  ASSERT_EQ(CalcChannelCount(), 2);
  EXPECT_STREQ(CalcDefinitionAt(1)->Name, "Diff");
}

}  // namespace
