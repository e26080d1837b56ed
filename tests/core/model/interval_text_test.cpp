/*
 * Checks how texts become time intervals, rates and counts and back again, how a recording's start
 * time is aligned, how a record's time is read, and what the rate and size dialogs accept. Most
 * tests run a table of inputs and expected results through one function. The code under test asks
 * installed callbacks for its lower bounds, so the fixture points these at static variables that a
 * test can change between rows. Those callbacks, the decimal separator and the last interval are
 * shared by the whole process, and SetUp puts them into a known state before each test.
 */
#include "core/model/interval_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "common/settings_helpers.h"
#include "common/text_ids.h"

namespace {

// Interval bounds that each test sets: the family's time grid and the time
// step of the data-file type.
struct Limits {
  // The limits are installed as addresses of static functions, which receive no object, so the
  // values they return have to be static as well. Assigning a new value takes effect at the next
  // call without installing the limits again.
  static inline double grid = 0.05;
  static inline double resolution = 0.05;
  static double Grid() { return grid; }
  static double Resolution() { return resolution; }
};

class IntervalTextTest : public testing::Test {
 protected:
  void SetUp() override {
    Limits::grid = 0.05;
    Limits::resolution = 0.05;
    IntervalLimits limits;
    limits.minimumInterval = &Limits::Grid;
    limits.typeResolution = &Limits::Resolution;
    SetIntervalLimits(limits);
    DecimalSeparator() = '.';
    LastInterval() = 1.0;
  }
  // A default IntervalLimits takes the callbacks out again, so code that runs later in the same
  // process does not depend on values left behind by a test.
  void TearDown() override {
    SetIntervalLimits(IntervalLimits());
    DecimalSeparator() = '.';
  }
  // Copies the text into a string before the local array goes out of scope. The size comes from
  // sizeof on the array itself, which would give the size of a pointer if the buffer were a
  // parameter.
  static std::string Elapsed(double t) {
    char text[kElapsedTextSize];
    FormatElapsed(text, sizeof text, t);
    return text;
  }
};

// The number is rounded to the nearest multiple of the step: 7 on a step of 2 is 3.5 steps, which
// goes up to 4 and gives 8. A step of 0 leaves the number as it is. Reading stops at the first
// character that does not fit, so "0x10" is 0, while a text without a finite, non-negative number
// gives -1.
TEST_F(IntervalTextTest, ParseSecondsReadsADecimalNumberOnTheGrid) {
  struct Case {
    const char* text;
    double step;
    double expected;
  } cases[] = {
      {"1.5", 0.05, 1.5}, {" 2", 1.0, 2.0},         {"0.1234", 0.05, 0.1}, {"1e2", 0.05, 100.0},
      {"7", 2.0, 8.0},    {"0.0000001", 0.05, 0.0}, {"abc", 0.05, -1.0},   {"", 0.05, -1.0},
      {"-2", 0.05, -1.0}, {"0x10", 1.0, 0.0},       {"inf", 1.0, -1.0},    {"1.5", 0.0, 1.5},
      {".5", 0.5, 0.5},
      // A text that does not begin with a number is none, digits later on aside.
      {"x5", 1.0, -1.0},  {"banana.5", 1.0, -1.0},  {".", 1.0, -1.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(ParseSeconds(c.text, c.step), c.expected, 1e-9) << '"' << c.text << '"';
  EXPECT_EQ(ParseSeconds(nullptr, 1.0), -1.0);
}

// Failure and excess have different results: -1 for no usable interval, 3601 for anything above an
// hour, so a caller can tell them apart. Rounding has two stages: 123.456 goes to 123.45 on the
// 0.05 grid and then to 123 at three digits. The lower bound applies after the grid, which is why
// 0.5 on a 1 s grid passes as 1 but 0.4 falls to 0 and is refused. In "1:2:30" the part before the
// last colon reads as 1, giving 60 + 30 = 90.
TEST_F(IntervalTextTest, ParseIntervalTextOfTheRateDialog) {
  struct Case {
    const char* text;
    double grid;
    double expected;
  } cases[] = {
      {"1:30", 0.05, 90.0},
      {"1,5", 0.05, 1.5},
      {"0:1e1", 0.05, -1.0},  // no exponent after a colon
      {"4000", 0.05, 3601.0},
      {"60:00", 0.05, 3600.0},
      {"60:01", 0.05, 3601.0},
      {"0.1234", 0.05, 0.1},  // to the grid, then to three digits
      {"123.456", 0.05, 123.0},
      {"0.05", 0.05, 0.05},
      {"0.01", 0.05, -1.0},  // below the grid
      {"0", 0.05, -1.0},
      {"abc", 0.05, -1.0},
      {"", 0.05, -1.0},
      {"1:abc", 0.05, -1.0},
      {"abc:30", 0.05, -1.0},  // minutes that are no number
      {":30", 0.05, 30.0},
      {"1:2:30", 0.05, 90.0},  // the last colon counts
      {"2,5:0", 0.05, 150.0},
      {"0.5", 1.0, 1.0},
      {"0.4", 1.0, -1.0},
      {"1e999", 0.05, 3601.0},
      {"99999999999999999999999999999999999999999999999999", 0.05, 3601.0},
  };
  for (const Case& c : cases) {
    // The grid is both the rounding step and the lower bound here, so it has to be in place before
    // the call.
    Limits::grid = c.grid;
    EXPECT_NEAR(ParseIntervalText(c.text), c.expected, 1e-9) << '"' << c.text << '"';
  }
  EXPECT_EQ(ParseIntervalText(nullptr), -1.0);
}

TEST_F(IntervalTextTest, ParseRateValueOfSettingsLinesAndHeaders) {
  struct Case {
    const char* text;
    int typeFlag;
    double resolution;
    double expected;
  } cases[] = {
      {"500", 0, 0.05, 0.5},  // whole milliseconds without a point
      {"0.5", 0, 0.05, 0.5},       {"  1234 ", 0, 0.05, 1.23},
      {"0", 0, 0.05, 0.0},  // every reading
      {"0.0", 0, 0.05, 0.0},       {"3600000", 0, 0.05, 3600.0},
      {"3600001", 0, 0.05, -1.0},  {"10", 0, 0.05, -1.0},  // below the grid
      {"10", 1, 0.001, 0.01},                              // a header is bounded by the type's step
      {"0.0123", 1, 0.001, 0.012}, {"-500", 0, 0.05, -1.0},
      {"", 0, 0.05, -1.0},         {"   ", 0, 0.05, -1.0},
      // No number at the start: invalid (not 0 ms, every reading).
      {"abc", 0, 0.05, -1.0},      {"x5", 0, 0.05, -1.0},
      {"banana.5", 0, 0.05, -1.0}, {"-", 0, 0.05, -1.0},
      {"99999999999999999999", 0, 0.05, -1.0},
      {"1.5xyz", 0, 0.05, 1.5},    {"+500", 0, 0.05, 0.5},
  };
  for (const Case& c : cases) {
    // Matters to the rows with flag 1: 10 ms is below the 0.05 grid that stays set throughout, yet
    // passes against a type step of 0.001.
    Limits::resolution = c.resolution;
    EXPECT_NEAR(ParseRateValue(c.text, c.typeFlag), c.expected, 1e-9)
        << '"' << c.text << "\" flag " << c.typeFlag;
  }
  EXPECT_EQ(ParseRateValue(nullptr, 0), -1.0);
  // A data file's lines reach a logger's day; a settings line stops at 3600 s.
  struct Bound {
    const char* text;
    int typeFlag;
    double maximum;
    double expected;
  } bounds[] = {
      {"8.64e+04", 1, kMaxFileInterval, 86400.0}, {"86400000", 0, kMaxFileInterval, 86400.0},
      {"7.20e+03", 1, kMaxFileInterval, 7200.0},  {"8.65e+04", 1, kMaxFileInterval, -1.0},
      {"86400001", 0, kMaxFileInterval, -1.0},    {"8.64e+04", 1, kMaxInterval, -1.0},
  };
  Limits::resolution = 0.01;
  // The point decides the unit here too: "8.64e+04" has one and means 86400 s, while "86400000"
  // has none and is divided by 1000 to reach the same value.
  for (const Bound& b : bounds)
    EXPECT_NEAR(ParseRateValue(b.text, b.typeFlag, b.maximum), b.expected, 1e-9)
        << '"' << b.text << "\" up to " << b.maximum;
  // Only the first 48 characters are read: "5" ms, not "500".
  Limits::resolution = 0.001;
  // The 47 blanks leave room for one digit within the limit. The resulting 0.005 s lies below the
  // 0.05 grid, so the call needs flag 1 and the finer step to return it instead of -1.
  const std::string longText = std::string(47, ' ') + "500";
  EXPECT_NEAR(ParseRateValue(longText.c_str(), 1), 0.005, 1e-9);
}

TEST_F(IntervalTextTest, DefaultLimitsWithoutASource) {
  // Removes the callbacks that SetUp installed, leaving the built-in values to answer.
  SetIntervalLimits(IntervalLimits());
  EXPECT_DOUBLE_EQ(MinimumInterval(), 0.05);
  EXPECT_DOUBLE_EQ(TypeResolution(), 0.05);
}

// Surplus digits are cut off, not rounded: 59.95 shows as 59.9, and 0.1234567 as 0.123456. A value
// within a tiny distance of the next one still carries over, as 9.9999999 does to 10.0. From 60 s
// on the text is minutes and seconds, and the minutes run on past the hour, so 7200 s is 120:00.
TEST_F(IntervalTextTest, FormatElapsedTexts) {
  struct Case {
    double t;
    const char* expected;
  } cases[] = {
      {0.25, "0.25"},  {12.34, "12.3"},    {75.0, "01:15"},         {3600.0, "60:00"},   {0.0, "0.0"},
      {0.05, "0.05"},  {1e-6, "0.000001"}, {0.1234567, "0.123456"}, {9.9999999, "10.0"}, {59.95, "59.9"},
      {60.0, "01:00"}, {5.0, "5.0"},       {7200.0, "120:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(Elapsed(c.t), c.expected) << c.t;
  // Needs no reset at the end of the test, because TearDown restores the point.
  DecimalSeparator() = ',';
  EXPECT_EQ(Elapsed(0.25), "0,25");
  EXPECT_EQ(Elapsed(12.34), "12,3");
  // Small buffers and absurd values stay inside the buffer.
  char tiny[4];
  // Four bytes hold three characters and the terminator, so a length of 3 shows that the text was
  // cut and still ended properly.
  FormatElapsed(tiny, sizeof tiny, 0.123456);
  EXPECT_EQ(strlen(tiny), 3u);
  EXPECT_LT(Elapsed(1e300).size(), static_cast<size_t>(kElapsedTextSize));
  EXPECT_LT(Elapsed(NAN).size(), static_cast<size_t>(kElapsedTextSize));
}

// Mode -1 goes down to the whole second and mode 0 goes up to the next one. Mode 1 depends on the
// fraction: 100.3 gives 101, but 100.7, with 101 only 0.3 s away, gives 102. A start within
// 0.00000005 s of a whole second counts as that second, so 100.00000005 is not pushed up to 101
// and 99.99999995 is not pulled down to 99.
TEST_F(IntervalTextTest, AlignedStartTime) {
  struct Case {
    double start;
    int mode;
    double expected;
  } cases[] = {
      {100.00000005, 0, 100.0},  // no fraction worth the name
      {100.3, 0, 101.0},        {100.5, 0, 101.0}, {100.7, 0, 101.0},  {100.7, 1, 102.0},
      {100.3, 1, 101.0},        {100.0, 2, 102.0}, {100.7, -1, 100.0}, {99.99999995, -1, 100.0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(AlignedStartTime(c.start, c.mode), c.expected) << c.start << " " << c.mode;
}

// The redraw hook has no parameter through which to reach a test's local variables, so its calls
// are counted in a global that the test sets to zero first.
int g_redraws = 0;
void CountRedraw() { ++g_redraws; }

TEST_F(IntervalTextTest, AlignStartTimeUpdatesTheRecordingStart) {
  double start = 100.3, shown = 0.0;
  RecordingStartHooks hooks;
  hooks.startTime = &start;
  hooks.shownStartTime = &shown;
  hooks.redrawStatusLine = &CountRedraw;
  SetRecordingStartHooks(hooks);
  g_redraws = 0;

  // Mode -1 changes the start time alone; the shown time and the status line stay untouched until
  // the call with mode 0 below.
  AlignStartTime(-1);
  EXPECT_EQ(start, 100.0);
  EXPECT_EQ(shown, 0.0);
  EXPECT_EQ(g_redraws, 0);

  // The call above has already cut the start to 100.0, which mode 0 would leave unchanged, so the
  // fraction is put back.
  start = 100.3;
  AlignStartTime(0);
  EXPECT_EQ(start, 101.0);
  EXPECT_EQ(shown, 101.0);
  EXPECT_EQ(g_redraws, 1);

  // The hooks point at local variables of this test and must be removed before it returns; a later
  // AlignStartTime would otherwise write through dangling pointers.
  SetRecordingStartHooks(RecordingStartHooks());
  AlignStartTime(0);  // nothing installed: nothing happens
}

// Takes the bytes out by shifting, lowest first, so the record looks the same whatever the byte
// order of the machine. 1.0, for example, ends in F0 3F.
std::string LittleEndianDouble(double v) {
  uint64_t bits;
  memcpy(&bits, &v, sizeof bits);
  std::string out;
  for (int i = 0; i < 8; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
  return out;
}

// The file type selects the reading: types 15, 20 and 39 hold a binary double in the first eight
// bytes, types 0, 3 and 14 a text field. A field with a point is in seconds; one without is in
// milliseconds starting at its tenth character, so "000000000001500" yields 001500 and thus 1.5 s.
// The result is rounded to the resolution, 12.345 going to 247 steps of 0.05, or 12.35. An
// unreadable time gives 0.0, not -1.
TEST_F(IntervalTextTest, GetRecordTimeOfBinaryAndTextRecords) {
  struct Case {
    std::string record;
    int type;
    int fieldLength;
    double resolution;
    double expected;
  } cases[] = {
      {LittleEndianDouble(12.345) + "xx", 15, 0, 0.05, 12.35},
      {LittleEndianDouble(7.25), 39, 0, 0.0001, 7.25},
      {LittleEndianDouble(7.25).substr(0, 7), 39, 0, 0.0001, 0.0},  // too short
      {LittleEndianDouble(NAN), 20, 0, 1.0, 0.0},
      {"   12.500 rest", 3, 9, 0.05, 12.5},
      {"000000000001500 rest", 3, 15, 0.05, 1.5},  // milliseconds from the tenth character
      {"000000000000000 rest", 3, 15, 0.05, 0.0},
      {"        -      rest", 3, 15, 0.05, 0.0},  // no digit
      {"0.0000001", 3, 9, 0.05, 0.0},
      {"12345", 3, 5, 0.05, 0.0},              // no tenth character
      {"     3.75", 0, 40, 0.05, 3.75},        // field longer than the record
      {"0000000000001234", 14, 16, 1.0, 1.0},  // rounded to the type's step
  };
  for (const Case& c : cases) {
    RecordTimeLayout layout;
    layout.fileType = c.type;
    layout.timeFieldLength = c.fieldLength;
    layout.resolution = c.resolution;
    // The length travels with the pointer because a binary time may contain zero bytes, which
    // would end a C string early.
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.record.data());
    EXPECT_NEAR(GetRecordTime(bytes, static_cast<int>(c.record.size()), layout), c.expected, 1e-9)
        << "type " << c.type << " record " << c.record;
  }
  EXPECT_EQ(GetRecordTime(nullptr, 10, RecordTimeLayout()), 0.0);
}

// ---- Rate dialog ----

TEST_F(IntervalTextTest, RateDialogInitialState) {
  struct Case {
    double interval;
    bool fixed, threshold;
    double working;
    int radio;
    bool everyReading, intervalGroup, thresholdGroup;
  } cases[] = {
      {2.0, false, false, 2.0, kRateFixedInterval, true, true, false},
      {2.0, false, true, 2.0, kRateFixedWithThreshold, true, true, true},
      {0.0, false, true, 0.0, kRateEveryReading, true, false, false},
      {0.0, true, false, 1.0, kRateFixedInterval, false, true, false},
      {5000.0, false, false, 1.0, kRateFixedInterval, true, true, false},  // above 3600 s
      {0.01, false, false, 1.0, kRateFixedInterval, true, true, false},    // below the grid
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    // The interval is handed over as -v - 1, so 2 s arrives as -3 and every reading as -1. An
    // interval out of range, or every reading where a fixed interval is demanded, falls back to 1
    // s. A requested threshold has no effect with every reading, so the radio button alone tells
    // whether it is on.
    const RateDialogModel m = RateDialogInit(-c.interval - 1, c.fixed, c.threshold);
    EXPECT_DOUBLE_EQ(m.working, c.working);
    EXPECT_EQ(m.checkedRadio, c.radio);
    EXPECT_EQ(m.everyReadingEnabled, c.everyReading);
    EXPECT_EQ(m.intervalEnabled, c.intervalGroup);
    EXPECT_EQ(m.thresholdEnabled, c.thresholdGroup);
    EXPECT_EQ(m.thresholdOn, c.radio == kRateFixedWithThreshold);
  }
  LastInterval() = 7.0;
  RateDialogInit(-0.0 - 1, false, false);
  EXPECT_EQ(LastInterval(), 7.0);  // every reading keeps the interval shown last
  RateDialogInit(-2.0 - 1, false, false);
  EXPECT_EQ(LastInterval(), 2.0);
}

TEST_F(IntervalTextTest, RateDialogRadioButtons) {
  RateDialogModel m = RateDialogInit(-2.0 - 1, false, false);
  RateDialogSelect(&m, kRateEveryReading);
  EXPECT_EQ(m.working, 0.0);
  EXPECT_FALSE(m.intervalEnabled || m.thresholdEnabled || m.thresholdOn);
  RateDialogSelect(&m, kRateFixedWithThreshold);
  // Coming back from every reading gives 1 s, not the 2 s with which the dialog was opened.
  EXPECT_EQ(m.working, 1.0);
  EXPECT_TRUE(m.intervalEnabled && m.thresholdEnabled && m.thresholdOn);
  RateDialogSelect(&m, kRateFixedInterval);
  EXPECT_EQ(m.working, 1.0);
  EXPECT_TRUE(m.intervalEnabled);
  EXPECT_FALSE(m.thresholdEnabled || m.thresholdOn);
  EXPECT_EQ(m.checkedRadio, kRateFixedInterval);
  RateDialogSelect(&m, 9999);  // not a radio button of the dialog
  EXPECT_EQ(m.checkedRadio, kRateFixedInterval);
}

// The buttons move to the neighbouring value of a fixed ladder, so 25, which lies between two
// steps, goes to 30 or 20. A text above the maximum counts as 3601, for which the next lower step
// is 3600 itself, not 1800. The grid is the lowest value the buttons give.
TEST_F(IntervalTextTest, RateDialogIntervalStepButtons) {
  struct Case {
    const char* text;
    double grid;
    double up, down;
  } cases[] = {
      {"1", 0.05, 2.0, 0.5},           {"0.05", 0.05, 0.1, 0.05},  // down stays on the grid
      {"0.01", 0.05, 0.05, 0.05},                                  // invalid text: to the grid
      {"30", 0.05, 60.0, 20.0},        {"25", 0.05, 30.0, 20.0},
      {"3600", 0.05, 3600.0, 1800.0},  {"4000", 0.05, 3600.0, 3600.0},
      {"60:00", 0.05, 3600.0, 1800.0}, {"0.5", 1.0, 2.0, 1.0},  // 0.5 s on a 1 s grid is 1 s
      {"abc", 0.05, 0.05, 0.05},
  };
  for (const Case& c : cases) {
    Limits::grid = c.grid;
    EXPECT_NEAR(RateIntervalUp(c.text), c.up, 1e-9) << c.text;
    EXPECT_NEAR(LastInterval(), c.up, 1e-9) << c.text;
    // Works from the text passed in and not from the interval that the up button has just stored:
    // "30" goes down to 20 although the last interval is 60 by then.
    EXPECT_NEAR(RateIntervalDown(c.text), c.down, 1e-9) << c.text;
  }
}

// The number is clamped into 0..500 before the step is taken, so 600 goes down to 400, not to 500.
// A text without a number counts as 0.
TEST_F(IntervalTextTest, RateDialogThresholdStepButtons) {
  struct Case {
    const char* text;
    int up, down;
  } cases[] = {
      {"3", 5, 2},  {"500", 500, 400}, {"0", 1, 0},       {"600", 500, 400},
      {"-5", 1, 0}, {"abc", 1, 0},     {"250", 300, 200}, {"1000000000000000000000", 500, 400},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ThresholdUp(c.text), c.up) << c.text;
    EXPECT_EQ(ThresholdDown(c.text), c.down) << c.text;
  }
}

TEST_F(IntervalTextTest, RateDialogOkChecksTheInterval) {
  RateDialogModel m = RateDialogInit(-2.0 - 1, false, true);

  RateDialogResult r = RateDialogOk(m, "4000", "25");
  EXPECT_FALSE(r.accepted);
  EXPECT_EQ(r.messageId, text_id::kIntervalOutOfRange);
  EXPECT_STREQ(r.minimumText, "0.05");
  EXPECT_STREQ(r.maximumText, "60:00");
  EXPECT_EQ(LastInterval(), 2.0);  // nothing changes until OK succeeds

  r = RateDialogOk(m, "0.01", "25");
  EXPECT_FALSE(r.accepted);
  // Only 19 characters of the edit are read.
  r = RateDialogOk(m, "00000000000000000001.5", "25");
  // The characters within the limit are all zeros, so the interval reads as 0 and is refused as
  // below the grid.
  EXPECT_FALSE(r.accepted);

  r = RateDialogOk(m, "1:30", "25");
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.messageId, 0);
  EXPECT_DOUBLE_EQ(r.value, 90.0);
  EXPECT_EQ(r.threshold, 25);
  // The threshold is returned twice, as entered and multiplied by ten; both must come from the
  // same clamped value.
  EXPECT_EQ(r.thresholdTenfold, 250);
  EXPECT_TRUE(r.thresholdFlag);
  EXPECT_DOUBLE_EQ(LastInterval(), 90.0);

  // Every reading takes no interval from the edit, and a threshold that is
  // off keeps the stored one when its field holds none.
  RateDialogSelect(&m, kRateEveryReading);
  // Stands in for a stored threshold that differs from the 25 accepted above, so the result shows
  // where the number came from.
  m.threshold = 40;
  r = RateDialogOk(m, "garbage", "");
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.value, 0.0);
  EXPECT_FALSE(r.thresholdFlag);
  EXPECT_EQ(r.threshold, 40);
}

// The threshold, while it is on, must be a whole number of digits, which is
// clamped into 0..500; a text that is no whole number is refused with the
// range, and nothing changes.
TEST_F(IntervalTextTest, RateDialogOkChecksTheThreshold) {
  struct Case {
    const char* text;
    int threshold;  // -1: refused
  } cases[] = {
      {"0", 0},     {"500", 500}, {" 25 ", 25}, {"+7", 7},   {"007", 7},   {"-1", 0},
      {"501", 500}, {"900", 500}, {"abc", -1},  {"12x", -1}, {"", -1},     {"1 2", -1},
      {"2.5", -1},  {"99999999999999999999", 500},
  };
  for (const Case& c : cases) {
    // A new model for each row sets the last interval back to 2.0, which an accepted row has
    // changed to 90. The stored threshold of 30 is expected in no row, so falling back to it would
    // be noticed.
    RateDialogModel m = RateDialogInit(-2.0 - 1, false, true, 30);
    const RateDialogResult r = RateDialogOk(m, "1:30", c.text);
    EXPECT_EQ(r.accepted, c.threshold >= 0) << '"' << c.text << '"';
    if (c.threshold >= 0) {
      EXPECT_EQ(r.threshold, c.threshold) << '"' << c.text << '"';
      EXPECT_EQ(r.thresholdTenfold, 10 * c.threshold);
    } else {
      // The interval "1:30" is valid in each row, so a refusal can come from the threshold alone.
      EXPECT_EQ(r.messageId, text_id::kThresholdOutOfRange) << '"' << c.text << '"';
      EXPECT_DOUBLE_EQ(LastInterval(), 2.0) << "the interval waits for OK to succeed";
    }
  }
}

// ---- Size dialog ----

TEST_F(IntervalTextTest, SizeDialogStepButtons) {
  struct Case {
    const char* text;
    long up, down;
  } cases[] = {
      {"3", 5, 2},
      {"1", 2, 1},
      {"0", 1, 0},
      {"abc", 1, 0},
      {"10000000", 10000000, 5000000},
      {"20000000", 20000000, 10000000},
      {"99999999999999999999", 2147483647L, 10000000},
  };
  // A count above the top step is not clamped: up leaves 20000000 alone, and down brings it to
  // 10000000. Digits too many for a 32-bit long saturate at 2147483647. Down stops at 1, but an
  // entered 0 stays 0.
  for (const Case& c : cases) {
    EXPECT_EQ(RecordCountUp(c.text), c.up) << c.text;
    EXPECT_EQ(RecordCountDown(c.text), c.down) << c.text;
  }
}

// Accepts 1 to 10000000 and, unlike the threshold, refuses a count outside the range instead of
// clamping it. A refused text gives a count of 0, which cannot be mistaken for an accepted one.
TEST_F(IntervalTextTest, SizeDialogOkChecksTheCount) {
  struct Case {
    const char* text;
    bool accepted;
    long count;
  } cases[] = {
      {"5000", true, 5000},
      {"  42", true, 42},
      {"1", true, 1},
      {"10000000", true, 10000000},
      {"10000001", false, 0},
      {"0", false, 0},
      {"-5", false, 0},
      {"abc", false, 0},
      {"99999999999999999999999", false, 0},
      {"12x", false, 0},  // no number as a whole
      {"1 000", false, 0},
      {"", false, 0},
      {" 12 ", true, 12},
  };
  for (const Case& c : cases) {
    const SizeDialogResult r = SizeDialogOk(c.text);
    EXPECT_EQ(r.accepted, c.accepted) << c.text;
    EXPECT_EQ(r.count, c.count) << c.text;
    EXPECT_EQ(r.messageId, c.accepted ? 0 : text_id::kRecordCountOutOfRange) << c.text;
  }
}

}  // namespace
