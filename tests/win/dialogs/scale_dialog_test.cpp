// The scale dialogs (3100, 3103, 3104) opened from their templates as the
// channel windows and the Y-t recorder open them, and driven like a user.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/shell/win/rate_size_dialogs.h"
#include "views/common/win/scale_dialogs_win.h"
#include "core/formula/calc_channels.h"
#include "core/formula/formula_host.h"
#include "core/model/channel_model.h"
#include "core/settings/settings_state.h"
#include "common/settings_helpers.h"
#include "tests/views/common/engine_settings_host.h"
#include "tests/win/dialogs/dialog_fixture.h"
#include "views/common/display_record.h"
#include "views/common/scale_engine.h"

namespace {

using vt_test::Click;
using vt_test::Enabled;
using vt_test::SetText;
using vt_test::Text;

// The settings' scale keys build their scales with the scale engine, as in
// the program.
vt_test::EngineSettingsHost g_host;

// The row of the family's function table whose unit is unit.
int FunctionOf(const char* unit) {
  const ChannelModelState& m = ChannelModel();
  // The search starts at row 1 and compares the unit exactly, so the leading blank of " V" counts.
  // Without a match the result is -1, which SetUp catches.
  for (int e = 1; e < m.FunctionCount; ++e)
    if (!strcmp(m.Functions[e].Unit, unit)) return e;
  return -1;
}

class ScaleDialogTest : public vt_test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The old host is kept before any ASSERT of this SetUp can fail, because TearDown runs even
    // then and puts saved_ back.
    saved_ = SetSettingsHost(&g_host);
    ChannelModelState& m = ChannelModel();
    m.Family = kFamilyI;
    m.Digits = 6;
    // Needs the family set above; FunctionOf below in turn needs the tables chosen here.
    SelectFunctionTables();
    DecimalSeparator() = '.';
    ResetFormulaServices();
    ASSERT_EQ(AllocCalcTokens(1), 1);
    ClearCalcChannels();
    SetCalcSiPrefixes(1);
    // Every channel goes back to an empty definition, axis and display record, so a scale stored
    // by one test cannot show up in the next.
    for (int c = 0; c < kChannelCount; ++c) {
      Settings().ScaleDefs.Entries[c] = ScaleDefEntry{};
      Settings().Axes.Entries[c] = ChannelAxisEntry{};
      DisplayRecord(c) = ChannelDisplayRecord{};
    }
    ScaleDialogResult = 0;
    RecordingSetupChanged = 0;
    volts_ = FunctionOf(" V");
    ASSERT_GT(volts_, 0);
  }
  void TearDown() override {
    SetSettingsHost(saved_);
    ClearCalcChannels();
  }

  // Channel 0 shows an automatic scale of the volts range: 0 to 3 V.
  void AutomaticVolts(int channel) {
    // The low ends are not written here. They are 0 because SetUp cleared the record, so a channel
    // that already has a manual scale would keep its old start.
    ChannelDisplayRecord& r = DisplayRecord(channel);
    r.RangeIndex = volts_;
    r.Scale.QuantityRow = ChannelModel().Functions[volts_].Quantity;
    snprintf(r.Scale.UnitText, sizeof r.Scale.UnitText, " V");
    // Scale values are kept in thousandths of the unit: 3000 is 3 V.
    r.Scale.ScaleHighMilli = r.Scale.LimitHighMilli = 3000;
    r.Scale.Built = 1;
  }

  INT_PTR OpenChannel(int channel, const std::function<void(HWND)>& script) {
    // Capturing channel by reference is fine because Run calls the lambda before it returns.
    return driver_.Run([&] { return OpenChannelScaleDialog(nullptr, channel); }, script);
  }

  SettingsHost* saved_ = nullptr;
  int volts_ = -1;
};

TEST_F(ScaleDialogTest, InputChannelManualScaleIsStored) {
  AutomaticVolts(0);
  std::string unitShown;
  bool editsOffWhileAutomatic = false;
  INT_PTR r = OpenChannel(0, [&](HWND d) {
    // The script just collects what it sees; the checks follow once the dialog is closed, so a
    // failure cannot leave it open.
    editsOffWhileAutomatic = !Enabled(d, 3110) && !Enabled(d, 3140) && !Enabled(d, 3150);
    unitShown = Text(d, 3150);
    // 3180 switches to the manual scale, which unlocks the fields; 3170 below switches back to
    // automatic.
    Click(d, 3180);
    // A comma is accepted although the decimal separator is set to a point; on reopening, the
    // value shows as "0.5".
    SetText(d, 3110, "0,5");
    SetText(d, 3120, "2");
    // The limits are typed after start and end, because a new start empties its limit field.
    SetText(d, 3130, "");
    SetText(d, 3140, "1.5");
    Click(d, IDOK);
  });
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(editsOffWhileAutomatic);
  EXPECT_EQ(unitShown, " V");
  EXPECT_EQ(ScaleDialogResult, 1);
  EXPECT_EQ(RecordingSetupChanged, 1);
  // A reference into the live settings, so it also follows what the second opening stores.
  const ScaleDefEntry& def = Settings().ScaleDefs.Entries[0];
  EXPECT_EQ(def.Mode, 1);
  EXPECT_STREQ(def.UnitText, " V");
  // Order of the four values: start, end, limit start, limit end, in thousandths, so 0.5 V is 500.
  EXPECT_EQ(def.Milli[0], 500);
  EXPECT_EQ(def.Milli[1], 2000);
  EXPECT_EQ(def.Milli[2], 500);  // an empty limit takes the start
  EXPECT_EQ(def.Milli[3], 1500);
  EXPECT_EQ(Settings().Axes.Entries[0].Mode, 1);
  const AnalogScale& s = DisplayRecord(0).Scale;
  EXPECT_EQ(s.UserScale, 1);
  EXPECT_EQ(s.Built, 1);
  EXPECT_EQ(s.ScaleLowMilli, 500);
  EXPECT_EQ(s.ScaleHighMilli, 2000);

  // Opening again shows the stored scale; automatic undoes it.
  std::string start, limitEnd;
  r = OpenChannel(0, [&](HWND d) {
    start = Text(d, 3110);
    limitEnd = Text(d, 3140);
    Click(d, 3170);
    Click(d, IDOK);
  });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(start, "0.5");
  EXPECT_EQ(limitEnd, "1.5");
  EXPECT_EQ(Settings().ScaleDefs.Entries[0].Mode, 0);
  EXPECT_EQ(Settings().Axes.Entries[0].Mode, 0);
  EXPECT_EQ(DisplayRecord(0).Scale.UserScale, 0);
}

// A refused text shows its message, keeps the dialog open and stores nothing.
TEST_F(ScaleDialogTest, RefusedTextsStoreNothing) {
  // Each case spoils one field. Texts that cannot be read as a number in range give message 6033;
  // a limit outside the chosen scale, such as 0.5 for a scale from 1 to 2, gives 6034.
  struct Case {
    const char* name;
    const char* start;
    const char* end;
    const char* limitStart;
    int message;
  } cases[] = {
      {"unit after the number", "1.5 V", "2", "", 6033},
      {"empty start", "", "2", "", 6033},
      {"beyond the range", "1e999", "2", "", 6033},
      {"limit outside the scale", "1", "2", "0.5", 6034},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutomaticVolts(0);
    // The driver keeps its texts from run to run, so they are cleared to count the boxes of this
    // case alone.
    driver_.boxes.clear();
    bool stayed = false;
    std::string limitStart;
    INT_PTR r = OpenChannel(0, [&](HWND d) {
      Click(d, 3180);
      SetText(d, 3110, c.start);
      SetText(d, 3120, c.end);
      SetText(d, 3130, c.limitStart);
      Click(d, IDOK);
      // EndDialog hides a dialog at once but destroys it after its message loop ends, which cannot
      // happen while the script runs. Visibility is therefore what shows that OK did not close it.
      stayed = IsWindow(d) && IsWindowVisible(d);
      Click(d, IDCANCEL);
    });
    // This dialog returns 1 for OK and 0 for Cancel, not IDCANCEL.
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(driver_.boxes.size(), 1u);
    char expected[300];
    const long full = ChannelModel().Functions[volts_].FullScale;
    // Message 6033 names the range from -full to full and needs two longs; 6034 has no values to
    // fill in.
    if (c.message == 6033)
      snprintf(expected, sizeof expected, LanguageText(6033).c_str(), -full, full);
    else
      snprintf(expected, sizeof expected, "%s", LanguageText(6034).c_str());
    EXPECT_EQ(driver_.boxes[0], expected);
    EXPECT_EQ(ScaleDialogResult, 0);
    EXPECT_EQ(Settings().ScaleDefs.Entries[0].Mode, 0);
    EXPECT_EQ(Settings().ScaleDefs.Entries[0].Texts[0][0], 0);
    EXPECT_EQ(DisplayRecord(0).Scale.UserScale, 0);
  }
}

TEST_F(ScaleDialogTest, NewStartOrEndEmptiesItsLimit) {
  AutomaticVolts(0);
  std::string limits[4];
  OpenChannel(0, [&](HWND d) {
    Click(d, 3180);
    limits[0] = Text(d, 3130);
    limits[1] = Text(d, 3140);
    // The edit control notifies the dialog before SetText returns, so the emptied limit can be
    // read on the next line. The limit of the end, 3140, keeps its "3".
    SetText(d, 3110, "1");
    limits[2] = Text(d, 3130);
    limits[3] = Text(d, 3140);
    Click(d, IDCANCEL);
  });
  EXPECT_EQ(limits[0], "0");
  EXPECT_EQ(limits[1], "3");
  EXPECT_EQ(limits[2], "");
  EXPECT_EQ(limits[3], "3");
  EXPECT_EQ(Settings().ScaleDefs.Entries[0].Mode, 0);
}

TEST_F(ScaleDialogTest, CalculatedChannelTakesPrefixedFields) {
  ASSERT_EQ(ParseCalcLine("\"Power\" CH1 W"), 1);
  // Calculated channels follow the input channels, so the first one has the index kInputChannels.
  const int channel = kInputChannels;
  // One past the last row of the function table, where no input function lies; the stored
  // QuantityRow must come out the same.
  DisplayRecord(channel).RangeIndex = ChannelModel().FunctionCount;
  bool limitsOff = false, limitsOn = false;
  std::string unit;
  INT_PTR r = OpenChannel(channel, [&](HWND d) {
    unit = Text(d, 3150);
    limitsOff = !Enabled(d, 3130) && !Enabled(d, 3140);
    Click(d, 3180);
    limitsOn = Enabled(d, 3130) && Enabled(d, 3140);
    SetText(d, 3110, "0");
    // The prefix k multiplies by 1000, so the axis gets 2200 as a floating-point value.
    SetText(d, 3120, "2.2k");
    Click(d, IDOK);
  });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(unit, "W");
  EXPECT_TRUE(limitsOff);
  EXPECT_TRUE(limitsOn);
  const ScaleDefEntry& def = Settings().ScaleDefs.Entries[channel];
  EXPECT_EQ(def.Mode, 1);
  EXPECT_EQ(def.QuantityRow, ChannelModel().FunctionCount);
  EXPECT_DOUBLE_EQ(Settings().Axes.Entries[channel].Values[1], 2200);
  EXPECT_EQ(DisplayRecord(channel).Scale.UserScale, 1);

  // An unreadable field: message 6090, nothing changes.
  driver_.boxes.clear();
  // def refers to the live entry, so a copy is needed to compare with after the refused input.
  const ScaleDefEntry before = def;
  r = OpenChannel(channel, [&](HWND d) {
    // No click on 3180 is needed: the manual scale stored above opens with its fields unlocked.
    SetText(d, 3120, "abc");
    Click(d, IDOK);
    Click(d, IDCANCEL);
  });
  EXPECT_EQ(r, 0);
  ASSERT_EQ(driver_.boxes.size(), 1u);
  EXPECT_EQ(driver_.boxes[0], LanguageText(6090));
  EXPECT_EQ(memcmp(&before, &def, sizeof def), 0);
}

// The rows of the Y-t recorder's dialog are all checked before any is
// stored: a refused second row leaves the first row's channel as it was.
TEST_F(ScaleDialogTest, RowsAreStoredOnlyWhenAllAreAccepted) {
  for (int row = 0; row < 2; ++row) {
    AutomaticVolts(row);
    // The dialog's rows have work records of their own, copied here from the channels. RangeIndex
    // is negative in them, while the channel's own record keeps it positive.
    DisplayRecord(kWorkRecord + row) = DisplayRecord(row);
    DisplayRecord(kWorkRecord + row).RangeIndex = -volts_;
    ScaleRowTable.Channels[row] = row;
  }
  ScaleRowTable.Count = 2;
  bool unusedRowsOff = false;
  HWND focus = nullptr, secondStart = nullptr;
  INT_PTR r = driver_.Run([&] { return ShowDialog(3104, nullptr, SetupScaleRangeZ); }, [&](HWND d) {
    // With two rows in the table, the controls of the third row and beyond are locked. Controls
    // are numbered by row: 3110 + row is a start, 3120 + row an end.
    unusedRowsOff = !Enabled(d, 3162) && !Enabled(d, 3115) && vt_test::Checked(d, 3160);
    // In this dialog 3170 + row is the manual button and 3160 + row the automatic one, unlike the
    // channel dialog, where 3170 means automatic.
    for (int row = 0; row < 2; ++row) Click(d, 3170 + row);  // manual
    SetText(d, 3110, "0");
    SetText(d, 3120, "2");
    SetText(d, 3111, "0");
    // The unit after the number makes the second row fail, while the first row is valid.
    SetText(d, 3121, "2 V");
    Click(d, IDOK);
    // Read before Cancel, while the dialog still has the focus. It goes to the start field of the
    // refused row, although the bad text is in the end field.
    focus = GetFocus();
    secondStart = GetDlgItem(d, 3111);
    Click(d, IDCANCEL);
  });
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(unusedRowsOff);
  EXPECT_EQ(focus, secondStart);
  EXPECT_EQ(driver_.boxes.size(), 1u);
  EXPECT_EQ(ScaleDialogResult, 0);
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(Settings().ScaleDefs.Entries[row].Mode, 0) << row;
    EXPECT_EQ(DisplayRecord(row).Scale.UserScale, 0) << row;
  }

  // Both rows accepted: both are stored.
  r = driver_.Run([&] { return ShowDialog(3104, nullptr, SetupScaleRangeZ); }, [&](HWND d) {
    for (int row = 0; row < 2; ++row) Click(d, 3170 + row);
    SetText(d, 3110, "0");
    SetText(d, 3120, "2");
    SetText(d, 3111, "-1");
    SetText(d, 3121, "1");
    Click(d, IDOK);
  });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(ScaleDialogResult, 1);
  // Index 1 is the end of the first row, 2 V; index 0 below is the start of the second, -1 V.
  EXPECT_EQ(Settings().ScaleDefs.Entries[0].Milli[1], 2000);
  EXPECT_EQ(Settings().ScaleDefs.Entries[1].Milli[0], -1000);
  EXPECT_EQ(DisplayRecord(1).Scale.UserScale, 1);
}

}  // namespace
