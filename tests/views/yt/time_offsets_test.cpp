/*
 * Checks how a typed time shift becomes seconds and how the shift dialog turns one common shift
 * into new offsets for its channels. A text is parsed and rounded to the resolution, then marked
 * by direction, error or range. The dialog state builds on this: initialising it fills the texts,
 * checks and enabled flags, an update call must follow any edit of a text, and accepting reads the
 * texts back into offsets. The dialog tests use the plain state structure, so no window is needed.
 */
#include "views/yt/time_offsets.h"

#include <gtest/gtest.h>

namespace {

// A refused text fails the test but does not stop it; the result is then 0.
double Parsed(const char* text) {
  double v = 0;
  EXPECT_EQ(ParseShiftText(text, 0.05, &v), 1) << text;
  return v;
}

// The sign covers the whole text, so -2:30 is -(120 + 30) = -150. 0.07 is 1.4 steps of 0.05 and
// rounds to one step. An empty or blank text counts as no shift.
TEST(TimeOffsetsTest, ParsesTheThreeFormsAndRoundsToTheResolution) {
  struct Case {
    const char* text;
    double seconds;
  } cases[] = {
      {"1:02:03,5", 3723.5}, {"-2:30", -150},     {"", 0},          {"   ", 0},
      {"  7.25 ", 7.25},     {"0.07", 0.05},      {"-0,5", -0.5},   {"1e1", 10},
      {"0:0:1", 1},          {"720:00:00", 2592000},
  };
  for (const Case& c : cases) EXPECT_NEAR(Parsed(c.text), c.seconds, 1e-9) << c.text;
}

TEST(TimeOffsetsTest, RefusesTextsThatAreNotWhollyANumberForm) {
  // The list includes texts a plain strtod would accept in full or in part, such as inf, 0x10 and
  // 5abc. A sign may stand only at the very front, and only the last part may have a fraction.
  const char* bad[] = {"5abc", "abc", "1:-5", "-1:-5", "1:2:3:4", "-", "--5", "1,5,5", "1:", ":5",
                       "inf", "nan", "0x10", "1.5:3", "5 s", "1 2"};
  for (const char* text : bad) {
    double v = 123;
    EXPECT_EQ(ParseShiftText(text, 0.05, &v), 0) << text;
    EXPECT_EQ(v, 123) << text;  // untouched
  }
  // A text longer than 48 characters is read as its first 48.
  char longText[80];
  // Writes 48 zeros and then a 5. Read whole it would be 5; cut after 48 characters it is 0.
  std::snprintf(longText, sizeof longText, "%048d5", 0);
  EXPECT_NEAR(Parsed(longText), 0, 1e-12);
}

// Two limits apply: the caller's, here 100 s either way, and a fixed one of 2592000 s, which
// 720:00:01 passes by one second.
TEST(TimeOffsetsTest, MarksShowDirectionErrorsAndRange) {
  struct Case {
    const char* text;
    double limit;
    ShiftMark mark;
  } cases[] = {
      {"2", 100, kShiftMarkLater},        {"-2", 100, kShiftMarkEarlier}, {"0", 100, kShiftMarkNone},
      {"5abc", 100, kShiftMarkBad},       {"101", 100, kShiftMarkTooFar}, {"-101", 100, kShiftMarkTooFar},
      {"720:00:01", 1e9, kShiftMarkTooFar},  // above 30 days whatever the recording allows
  };
  for (const Case& c : cases) EXPECT_EQ(ShiftTextMark(c.text, 0.05, c.limit, nullptr), c.mark) << c.text;
  EXPECT_STREQ(ShiftMarkText(kShiftMarkLater), ">>");
  EXPECT_STREQ(ShiftMarkText(kShiftMarkEarlier), "<<");
  EXPECT_STREQ(ShiftMarkText(kShiftMarkBad), "???");
  EXPECT_STREQ(ShiftMarkText(kShiftMarkNone), "");
}

class ShiftDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    // The recording has channels 0, 1 and 3, so channel 2 is a gap that the dialog has to leave
    // disabled.
    d.channelMask = (1u << 0) | (1u << 1) | (1u << 3);
    d.current[1] = 1;
    d.current[3] = 0.5;
    d.limit = 100;
    d.resolution = 0.05;
  }
  double NewOffset(int c) { return Parsed(d.newText[c]); }
  ShiftDialogState d;
};

TEST_F(ShiftDialogTest, ProposedShiftIsAddedToTheCheckedChannels) {
  // A checked channel gets its current offset plus the shift: 1 + 2 = 3 and 0.5 + 2 = 2.5. An
  // unchecked one keeps its current offset.
  ShiftDialogInit(&d, 2.0, -1, (1u << 1) | (1u << 3));
  EXPECT_TRUE(d.commonValid);
  EXPECT_EQ(d.commonMark, kShiftMarkLater);
  EXPECT_FALSE(d.checked[0]);
  EXPECT_TRUE(d.checked[1] && d.checked[3]);
  EXPECT_NEAR(NewOffset(0), 0, 1e-9);
  EXPECT_NEAR(NewOffset(1), 3, 1e-9);
  EXPECT_NEAR(NewOffset(3), 2.5, 1e-9);
  // Channel 2 is not in the recording: nothing of it is enabled.
  EXPECT_FALSE(d.boxEnabled[2] || d.editEnabled[2] || d.checked[2]);
  EXPECT_TRUE(d.boxEnabled[0] && !d.editEnabled[0] && d.editEnabled[1]);
  EXPECT_TRUE(d.okEnabled);
  double offsets[kInputChannels] = {};
  // The returned mask names the channels whose offsets were written; the other entries keep what
  // the caller put there.
  EXPECT_EQ(ShiftDialogAccept(d, offsets), (1u << 1) | (1u << 3));
  EXPECT_NEAR(offsets[1], 3, 1e-9);
  EXPECT_NEAR(offsets[3], 2.5, 1e-9);
  EXPECT_EQ(offsets[0], 0);
}

TEST_F(ShiftDialogTest, ABandNamesItsChannelOverTheLastShift) {
  // A channel number of 0 or more replaces the mask of the last shift; -1 means no such channel,
  // and the mask applies.
  ShiftDialogInit(&d, -1.0, 0, (1u << 1) | (1u << 3));
  EXPECT_TRUE(d.checked[0]);
  EXPECT_FALSE(d.checked[1] || d.checked[3]);
  EXPECT_NEAR(NewOffset(0), -1, 1e-9);
  EXPECT_NEAR(NewOffset(1), 1, 1e-9);
}

TEST_F(ShiftDialogTest, CommonShiftBeyondTheLimitDisablesEverything) {
  ShiftDialogInit(&d, 200.0, -1, 0x3FF);
  EXPECT_EQ(d.commonMark, kShiftMarkTooFar);
  EXPECT_FALSE(d.commonValid);
  for (int c = 0; c < kInputChannels; ++c) EXPECT_FALSE(d.boxEnabled[c] || d.editEnabled[c]) << c;
  EXPECT_FALSE(d.okEnabled);
  // The rejected shift counts as 0 for the new offsets.
  EXPECT_NEAR(NewOffset(1), 1, 1e-9);
}

TEST_F(ShiftDialogTest, MalformedNewOffsetBlocksOkAndIsNotStored) {
  ShiftDialogInit(&d, 0.0, -1, (1u << 1) | (1u << 3));
  std::snprintf(d.newText[1], kShiftTextSize, "5abc");
  ShiftChannelUpdate(&d, true);
  EXPECT_EQ(d.marks[1], kShiftMarkBad);
  EXPECT_FALSE(d.okEnabled);
  double offsets[kInputChannels] = {};
  // Accepting skips the bad text by itself and does not rely on OK being off, so channel 3 is
  // still stored.
  EXPECT_EQ(ShiftDialogAccept(d, offsets), 1u << 3);
  EXPECT_EQ(offsets[1], 0);
  // No channel checked: OK stays off.
  ShiftDialogInit(&d, 0.0, -1, 0);
  EXPECT_FALSE(d.okEnabled);
}

TEST_F(ShiftDialogTest, ResetChecksEveryChannelWithOffsetZero) {
  ShiftDialogInit(&d, 2.0, -1, 0);
  std::snprintf(d.commonText, kShiftTextSize, "junk");
  ShiftCommonUpdate(&d);
  EXPECT_FALSE(d.commonValid);
  // Brings back a valid common shift in place of the junk, but does not add it: the new offsets
  // are 0, not 2, whatever the current ones were.
  ShiftDialogReset(&d, 2.0);
  EXPECT_TRUE(d.commonValid);
  for (int c : {0, 1, 3}) {
    EXPECT_TRUE(d.checked[c]) << c;
    EXPECT_STREQ(d.newText[c], "0") << c;
    EXPECT_TRUE(d.editEnabled[c]) << c;
  }
  EXPECT_TRUE(d.okEnabled);
}

}  // namespace
