// The rate dialog (3200) and the size dialog (3300) opened from their
// templates and driven like a user would.
#include <cmath>
#include <cstdio>

#include "common/text_ids.h"
#include "core/model/interval_text.h"
#include "core/datafile/mdf_format.h"
#include "core/settings/settings_state.h"
#include "tests/win/dialogs/dialog_fixture.h"
#include "core/shell/win/rate_size_dialogs.h"
#include "core/shell/win/ui_win.h"

namespace {

using vt_test::Caption;
using vt_test::Checked;
using vt_test::Click;
using vt_test::Command;
using vt_test::Enabled;
using vt_test::SetText;
using vt_test::Text;

// Expected times go through the program's own formatter, so the tests compare values in its
// notation and no fixed spelling such as "0:02" is built into them.
std::string Elapsed(double t) {
  char text[kElapsedTextSize];
  FormatElapsed(text, sizeof text, t);
  return text;
}

// The language text serves as the printf format, so the text behind id must hold two string
// placeholders; numbers have to be turned into text first, as the interval test does with Elapsed.
// snprintf cuts the result at 599 characters.
std::string Message(int id, const char* a, const char* b) {
  char format[300], text[600];
  LoadStringX(id, format, sizeof format);
  snprintf(text, sizeof text, format, a, b);
  return text;
}

class RateDialogTest : public vt_test::DialogTest {
 protected:
  // Settings and dialog variables are global and outlive a test, so each test starts from known
  // values here. The tests for refused or cancelled input rely on them: threshold 7 and
  // ThresholdOn 0 must still be there afterwards. Threshold10 holds ten times Threshold.
  void SetUp() override {
    DialogTest::SetUp();
    RecordingSettings& rec = Settings().Recording;
    rec.ThresholdOn = 0;
    rec.Threshold = 7;
    rec.Threshold10 = 70;
    RateDialogFixedInterval = 0;
    RecordingSetupChanged = 0;
    LastInterval() = 1.0;
  }
  // Opens the dialog for the current interval, as command 1017 does.
  INT_PTR Open(double interval, const std::function<void(HWND)>& script) {
    // The interval goes in as a negative number, shifted by one so that 0 can be told from a
    // result: 2.0 becomes -3.0 and 0.0 becomes -1.0. An accepted dialog leaves a value of 0 or
    // more, so a value still below 0 means that nothing was taken.
    RateDialogValue = -interval - 1;
    // Run returns what ShowDialog returns, or kLeftOpen if the script did not end the dialog. Each
    // script therefore has to finish with an accepted OK or with Cancel.
    return driver_.Run([] { return ShowDialog(3200, nullptr, SetupRate); }, script);
  }
};

TEST_F(RateDialogTest, OpensWithTextsAndTheCurrentInterval) {
  INT_PTR result = Open(2.0, [&](HWND d) {
    EXPECT_EQ(Caption(d), LanguageText(23080));
    EXPECT_EQ(Text(d, 3201), LanguageText(23081));
    EXPECT_EQ(Text(d, 31254), LanguageText(23085));
    EXPECT_EQ(Text(d, 3043), LanguageText(23072));
    EXPECT_EQ(Text(d, 3044), LanguageText(23073));
    // An interval above 0 selects 3202, the fixed interval; 3201 stands for every reading.
    EXPECT_TRUE(Checked(d, 3202));
    EXPECT_FALSE(Checked(d, 3201));
    EXPECT_EQ(Text(d, 3204), Elapsed(2.0));
    EXPECT_EQ(Text(d, 3205), "7");
    EXPECT_TRUE(Enabled(d, 3201));
    EXPECT_TRUE(Enabled(d, 3204));
    EXPECT_TRUE(Enabled(d, 3041));
    // SetUp switched the threshold off, so its field and its step button are locked until 3203 is
    // clicked.
    EXPECT_FALSE(Enabled(d, 3205));
    EXPECT_FALSE(Enabled(d, 3043));
    Command(d, IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_LT(RateDialogValue, 0);
  EXPECT_EQ(RecordingSetupChanged, 0);
  EXPECT_TRUE(driver_.boxes.empty());
}

TEST_F(RateDialogTest, OkStoresTheTypedIntervalAndThreshold) {
  INT_PTR result = Open(2.0, [&](HWND d) {
    // Click goes through the button itself, which changes its check mark and then notifies the
    // dialog. Command would send just the notification and leave the mark as it was.
    Click(d, 3203);
    EXPECT_TRUE(Enabled(d, 3205));
    // Read as minutes and seconds: 1 * 60 + 30 gives the 90 expected below.
    SetText(d, 3204, "1:30");
    SetText(d, 3205, "20");
    Command(d, IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_NEAR(RateDialogValue, 90.0, 1e-9);
  EXPECT_NEAR(LastInterval(), 90.0, 1e-9);
  const RecordingSettings& rec = Settings().Recording;
  EXPECT_EQ(rec.ThresholdOn, 1);
  EXPECT_EQ(rec.Threshold, 20);
  EXPECT_EQ(rec.Threshold10, 200);
  EXPECT_EQ(RecordingSetupChanged, 1);
  EXPECT_TRUE(driver_.boxes.empty());
}

TEST_F(RateDialogTest, EveryReadingGivesZeroAndLocksTheSteps) {
  INT_PTR result = Open(5.0, [&](HWND d) {
    Click(d, 3201);
    EXPECT_FALSE(Enabled(d, 3204));
    EXPECT_FALSE(Enabled(d, 3205));
    // The step buttons do nothing without a fixed interval.
    const std::string before = Text(d, 3204);
    // Command sends WM_COMMAND straight to the dialog, past any lock on the button, so this tests
    // the handler's own check and not just the disabled control.
    Command(d, 3041);
    EXPECT_EQ(Text(d, 3204), before);
    Command(d, IDOK);
  });
  EXPECT_EQ(result, IDOK);
  // Zero is the result for every reading. It differs from the -6.0 that Open put in, so the OK was
  // taken.
  EXPECT_EQ(RateDialogValue, 0.0);
  EXPECT_EQ(Settings().Recording.ThresholdOn, 0);
}

TEST_F(RateDialogTest, OutOfRangeIntervalWarnsAndKeepsTheDialogOpen) {
  INT_PTR result = Open(2.0, [&](HWND d) {
    // 4000 s lies above the upper limit of 3600 s that the message names.
    SetText(d, 3204, "4000");
    Command(d, IDOK);
    // The hook has answered the box by the time Command returns, so its text can be checked here.
    // A failing ASSERT leaves just the script, not the test: the dialog then stays open until the
    // driver's guard timer ends it and Run returns kLeftOpen.
    ASSERT_EQ(driver_.boxes.size(), 1u);
    EXPECT_EQ(driver_.boxes[0], Message(text_id::kIntervalOutOfRange, Elapsed(MinimumInterval()).c_str(),
                                        Elapsed(3600).c_str()));
    EXPECT_TRUE(IsWindowVisible(d));
    EXPECT_LT(RateDialogValue, 0);  // nothing taken yet
    Command(d, IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  // Still the -2.0 - 1 that Open stored.
  EXPECT_NEAR(RateDialogValue, -3.0, 1e-12);
  EXPECT_EQ(Settings().Recording.Threshold, 7);
}

// A threshold that is no whole number is refused with the range; the
// dialog stays open and nothing is taken.
TEST_F(RateDialogTest, BadThresholdWarnsWithItsRangeAndKeepsTheDialogOpen) {
  char format[300], expected[300];
  LoadStringX(text_id::kThresholdOutOfRange, format, sizeof format);
  // The range goes in as two ints, so the format must take ints here, unlike the record count
  // message, which is given longs.
  snprintf(expected, sizeof expected, format, 0, 500);
  INT_PTR result = Open(2.0, [&](HWND d) {
    Click(d, 3203);
    for (const char* bad : {"abc", "12x", "", "2.5"}) {
      SetText(d, 3205, bad);
      Command(d, IDOK);
      EXPECT_TRUE(IsWindowVisible(d)) << bad;
    }
    Command(d, IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  // One box for each of the four texts; the driver collects them over the whole run.
  ASSERT_EQ(driver_.boxes.size(), 4u);
  for (const std::string& box : driver_.boxes) EXPECT_EQ(box, expected);
  EXPECT_EQ(Settings().Recording.Threshold, 7);
  EXPECT_EQ(Settings().Recording.ThresholdOn, 0);
  // The interval has moved on from the 1.0 of SetUp to the 2.0 of this dialog, although the
  // threshold was refused and the dialog cancelled.
  EXPECT_NEAR(LastInterval(), 2.0, 1e-9);
}

TEST_F(RateDialogTest, StepButtons) {
  Open(1.0, [&](HWND d) {
    Command(d, 3041);
    EXPECT_EQ(Text(d, 3204), Elapsed(2.0));
    SetText(d, 3204, Elapsed(MinimumInterval()));
    Command(d, 3042);  // the shortest interval stays
    EXPECT_EQ(Text(d, 3204), Elapsed(MinimumInterval()));
    Click(d, 3203);
    // 3 is not a step itself; the button goes on to the next one above, 5. At the upper end 500
    // stays, and one step down from there gives 400.
    SetText(d, 3205, "3");
    Command(d, 3043);
    EXPECT_EQ(Text(d, 3205), "5");
    SetText(d, 3205, "500");
    Command(d, 3043);
    EXPECT_EQ(Text(d, 3205), "500");
    Command(d, 3044);
    EXPECT_EQ(Text(d, 3205), "400");
    Command(d, IDCANCEL);
  });
}

TEST_F(RateDialogTest, FixedIntervalCallerGetsNoEveryReading) {
  // The flag has to be set before Open, and the next test's SetUp clears it again.
  RateDialogFixedInterval = 1;
  INT_PTR result = Open(0.0, [&](HWND d) {
    EXPECT_FALSE(Enabled(d, 3201));
    EXPECT_TRUE(Checked(d, 3202));
    // Interval 0 would mean every reading, which this caller cannot use. The field shows 1 s
    // instead, the value SetUp gave LastInterval, and OK returns it.
    EXPECT_EQ(Text(d, 3204), Elapsed(1.0));
    Command(d, IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_NEAR(RateDialogValue, 1.0, 1e-9);
}

class SizeDialogTest : public vt_test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    Settings().Recording.RecordCount = 10000;
    Recording().recordingFlag = 0;
    RecordingSetupChanged = 0;
  }
  // The flag is global; left set, it would lock the size dialog for whatever runs next.
  void TearDown() override { Recording().recordingFlag = 0; }
  INT_PTR Open(const std::function<void(HWND)>& script) {
    return driver_.Run([] { return ShowDialog(3300, nullptr, SetupSize); }, script);
  }
};

TEST_F(SizeDialogTest, StepsAndOkStoreTheRecordCount) {
  INT_PTR result = Open([&](HWND d) {
    EXPECT_EQ(Caption(d), LanguageText(23086));
    EXPECT_EQ(Text(d, 31255), LanguageText(23087));
    EXPECT_EQ(Text(d, 3301), "10000");
    Command(d, 3041);
    EXPECT_EQ(Text(d, 3301), "20000");
    // Two steps down from 20000: first back to 10000, then to 5000.
    Command(d, 3042);
    Command(d, 3042);
    EXPECT_EQ(Text(d, 3301), "5000");
    SetText(d, 3301, "10000000");
    Command(d, 3041);  // no step above the largest count
    EXPECT_EQ(Text(d, 3301), "10000000");
    // A typed count need not be one of the steps.
    SetText(d, 3301, "1234");
    Command(d, IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(Settings().Recording.RecordCount, 1234);
  EXPECT_EQ(RecordingSetupChanged, 1);
}

TEST_F(SizeDialogTest, OutOfRangeCountWarnsAndCancelKeepsTheOldCount) {
  INT_PTR result = Open([&](HWND d) {
    // The first two lie just outside the range of 1 to 10000000; the other two are no whole
    // numbers. Each must give one box and leave the dialog open for the next.
    for (const char* bad : {"0", "10000001", "", "12x"}) {
      SetText(d, 3301, bad);
      Command(d, IDOK);
    }
    Command(d, IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  ASSERT_EQ(driver_.boxes.size(), 4u);
  char format[300], expected[300];
  LoadStringX(text_id::kRecordCountOutOfRange, format, sizeof format);
  snprintf(expected, sizeof expected, format, 1L, 10000000L);
  EXPECT_EQ(driver_.boxes[0], expected);
  EXPECT_EQ(Settings().Recording.RecordCount, 10000);
}

TEST_F(SizeDialogTest, RunningRecordingLocksTheCount) {
  Recording().recordingFlag = 1;
  INT_PTR result = Open([&](HWND d) {
    EXPECT_FALSE(Enabled(d, 3301));
    EXPECT_FALSE(Enabled(d, 3041));
    EXPECT_FALSE(Enabled(d, 3042));
    // OK still closes the locked dialog with IDOK but stores nothing, so RecordingSetupChanged
    // stays 0.
    Command(d, IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(Settings().Recording.RecordCount, 10000);
  EXPECT_EQ(RecordingSetupChanged, 0);
}

}  // namespace
