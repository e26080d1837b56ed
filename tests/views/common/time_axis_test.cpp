/*
 * Checks the steps from a time window to a labelled axis: choosing the level (the unit of the
 * ticks) and the step, rounding to a first tick, advancing to the next and formatting the texts.
 * The helpers are tested against tables first, then BuildTimeAxis as a whole. It draws on a fake
 * canvas whose fixed character width lets pixel positions be worked out by hand, and it returns
 * tick positions whose sign separates labelled ticks from the others. Times are seconds since the
 * start of 1990 plus nanoseconds.
 */
#include "views/common/time_axis.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/settings_helpers.h"

namespace {

// A fixed-pitch font: every character is 6 pixels wide.
class FakeCanvas : public AxisCanvas {
 public:
  struct Text {
    int x, y;
    std::string text;
    bool right;
  };
  // Tests below rely on this width: an "HH:MM:SS" label takes 48 pixels, and half a "0" is 3.
  int TextWidth(const char* text) override { return 6 * static_cast<int>(strlen(text)); }
  void DrawText(int x, int y, const char* text, bool alignRight) override {
    texts.push_back({x, y, text, alignRight});
  }
  std::vector<Text> texts;
};

// Builds a time from calendar fields. The nanoseconds are stored as given, without a carry, so
// they must stay below one second.
AxisTime At(int64_t year, int month, int day, int hour = 0, int minute = 0, int second = 0, int32_t ns = 0) {
  CivilTime c;
  c.year = year;
  c.month = month;
  c.day = day;
  c.hour = hour;
  c.minute = minute;
  c.second = second;
  AxisTime t;
  t.s = CalendarToSecs(c);
  t.ns = ns;
  return t;
}

// Adds a plain duration, blind to months and years. The sum is 64 bits wide before the carry, so
// 999999999 ns on top of a partial second cannot overflow. The nanoseconds must not be negative,
// because the remainder would then be negative too.
AxisTime Plus(AxisTime t, int64_t seconds, int64_t ns = 0) {
  const int64_t total = t.ns + ns;
  t.s += seconds + total / 1000000000;
  t.ns = static_cast<int32_t>(total % 1000000000);
  return t;
}

std::string Label(AxisTime t, int level, int64_t step, bool longForm, bool dayCount = false) {
  char text[kTickLabelSize];
  FormatTickLabel(text, sizeof text, t, level, step, longForm, dayCount);
  return text;
}

class TimeAxisTest : public testing::Test {
 protected:
  // DecimalSeparator() hands out shared state. Some tests switch it to a comma, so it is reset on
  // both sides to keep one test from changing the texts of the next.
  void SetUp() override { DecimalSeparator() = '.'; }
  void TearDown() override { DecimalSeparator() = '.'; }
};

TEST_F(TimeAxisTest, ChooseTimeLevelByWindowLength) {
  const AxisTime base = At(2024, 3, 5, 10, 0, 0);
  struct Case {
    AxisTime start, end;
    bool dayCount;
    int level;
  } cases[] = {
      {base, Plus(base, 0, 999), false, kLevelNanoseconds},
      {base, Plus(base, 0, 1000), false, kLevelMicroseconds},
      {base, Plus(base, 0, 999999999), false, kLevelMicroseconds},
      {base, Plus(base, 1), false, kLevelMilliseconds},
      {base, Plus(base, 59, 999999999), false, kLevelMilliseconds},
      {base, Plus(base, 60), false, kLevelSeconds},
      {base, Plus(base, 3599), false, kLevelSeconds},
      {base, Plus(base, 3600), false, kLevelMinutes},
      {base, Plus(base, 86399), false, kLevelMinutes},
      {base, Plus(base, 86400), false, kLevelHours},
      {At(2024, 1, 10), At(2024, 2, 20), false, kLevelHours},  // one month apart
      {At(2024, 1, 10), At(2024, 3, 1), false, kLevelDays},
      {At(2020, 6, 1), At(2021, 3, 1), false, kLevelDays},  // months borrow from the year
      {At(2020, 11, 1), At(2022, 2, 1), false, kLevelDays},
      {At(2020, 1, 1), At(2022, 1, 1), false, kLevelMonths},
      {At(2020, 1, 1), At(2022, 1, 1), true, kLevelDays},
  };
  // Below a day the elapsed time decides, with each limit belonging to the coarser level: 999 ns
  // is nanoseconds, 1000 ns microseconds. Longer windows go by calendar months: January 10 to
  // February 20 is one month apart and stays at hours, January 10 to March 1 is two and goes to
  // days. November 2020 to February 2022 is 15 months, not yet two years, so it stays at days. Day
  // counting has no month level.
  for (const Case& c : cases)
    EXPECT_EQ(ChooseTimeLevel(c.start, c.end, c.dayCount), c.level)
        << c.start.s << "." << c.start.ns << " .. " << c.end.s << "." << c.end.ns;
}

TEST_F(TimeAxisTest, StepCandidatesOfEachLevel) {
  auto all = [](int level, bool dayCount) {
    std::vector<int64_t> steps;
    // A candidate of 0 marks the end of a level's list, and this loop stops on it. A level without
    // that end mark would make the loop run on.
    for (int i = 0; int64_t s = TimeStepCandidate(level, i, dayCount); ++i) steps.push_back(s);
    return steps;
  };
  using V = std::vector<int64_t>;
  EXPECT_EQ(all(kLevelNanoseconds, false), (V{1, 2, 5, 10, 20, 50, 100, 200, 500}));
  // Steps of 1, 2 and 5 in each of six decades give the 18 entries, from 1 to 500000 microseconds.
  EXPECT_EQ(all(kLevelMicroseconds, false).size(), 18u);
  EXPECT_EQ(all(kLevelMicroseconds, false).back(), 500000);
  EXPECT_EQ(all(kLevelMilliseconds, false), (V{1, 2, 5, 10, 20, 50, 100, 200, 500}));
  EXPECT_EQ(all(kLevelSeconds, false), (V{1, 5, 10, 20, 30}));
  EXPECT_EQ(all(kLevelMinutes, false), (V{1, 5, 10, 20, 30}));
  EXPECT_EQ(all(kLevelHours, false), (V{1, 6, 12}));
  EXPECT_EQ(all(kLevelDays, false), (V{1, 2, 5, 10, 20}));
  // Day counts are free of month lengths, so the steps go on: 1, 2 and 5 in five decades make 15,
  // and 100000 is the sixteenth.
  EXPECT_EQ(all(kLevelDays, true).size(), 16u);
  EXPECT_EQ(all(kLevelDays, true).back(), 100000);
  // Steps from 12 up are whole years in months, so 2400 is 200 years.
  EXPECT_EQ(all(kLevelMonths, false), (V{1, 2, 3, 6, 12, 24, 60, 120, 240, 600, 1200, 2400}));
  // An unknown level and a negative index also give 0, which a search loop reads as the end of the
  // list.
  EXPECT_EQ(TimeStepCandidate(8, 0), 0);
  EXPECT_EQ(TimeStepCandidate(kLevelSeconds, -1), 0);
}

TEST_F(TimeAxisTest, RoundUpToTickRoundsHalfUpThenToTheStep) {
  struct Case {
    AxisTime t;
    int level;
    int64_t step;
    bool dayCount;
    AxisTime expected;
  } cases[] = {
      {At(2024, 3, 5, 10, 0, 0, 12), kLevelNanoseconds, 5, false, At(2024, 3, 5, 10, 0, 0, 15)},
      {At(2024, 3, 5, 10, 0, 0, 12345), kLevelMicroseconds, 10, false, At(2024, 3, 5, 10, 0, 0, 20000)},
      {At(2024, 3, 5, 10, 0, 0, 999999600), kLevelMicroseconds, 1, false, At(2024, 3, 5, 10, 0, 1)},
      // 499,500 ns round to 500 us and then to 1 ms: unit by unit.
      {At(2024, 3, 5, 10, 0, 0, 499500), kLevelMilliseconds, 1, false, At(2024, 3, 5, 10, 0, 0, 1000000)},
      {At(2024, 3, 5, 10, 0, 0, 123456789), kLevelMilliseconds, 100, false,
       At(2024, 3, 5, 10, 0, 0, 200000000)},
      {At(2024, 3, 5, 10, 0, 41, 600000000), kLevelSeconds, 20, false, At(2024, 3, 5, 10, 1, 0)},
      {At(2024, 3, 5, 10, 7, 29), kLevelMinutes, 5, false, At(2024, 3, 5, 10, 10, 0)},
      {At(2024, 3, 5, 10, 58, 0), kLevelMinutes, 5, false, At(2024, 3, 5, 11, 0, 0)},
      {At(2024, 3, 5, 13, 29), kLevelHours, 6, false, At(2024, 3, 5, 18)},
      {At(2024, 3, 5, 23, 0), kLevelHours, 6, false, At(2024, 3, 6, 0)},
      {At(2024, 3, 5, 11, 29), kLevelDays, 2, false, At(2024, 3, 5)},  // days are not stepped
      {At(2024, 3, 5, 11, 30), kLevelDays, 2, false, At(2024, 3, 6)},  // 12:00 after the minutes
      {At(2024, 3, 5, 12, 0), kLevelDays, 2, false, At(2024, 3, 6)},
      {At(1990, 1, 16, 13, 0), kLevelDays, 10, true, At(1990, 1, 21)},  // day 20 since time 0
      {At(2024, 2, 10), kLevelMonths, 3, false, At(2024, 4, 1)},
      {At(2024, 2, 20), kLevelMonths, 3, false, At(2024, 4, 1)},
      {At(2024, 8, 1), kLevelMonths, 6, false, At(2025, 1, 1)},
      {At(2024, 12, 31), kLevelMonths, 1, false, At(2025, 1, 1)},
      {At(2023, 5, 1), kLevelMonths, 24, false, At(2024, 1, 1)},
      {At(2023, 7, 1), kLevelMonths, 24, false, At(2024, 1, 1)},
      {At(2024, 7, 1), kLevelMonths, 24, false, At(2026, 1, 1)},
      {At(2021, 3, 1), kLevelMonths, 60, false, At(2025, 1, 1)},
  };
  // The time is first rounded to the level's unit, one finer unit after the other, then moved up
  // to a multiple of the step, with carries running through the calendar. 10:00:41.6 becomes 42 s,
  // then 60 s at a step of 20, which is 10:01:00. At the month level February 20 rounds to March 1
  // and moves on to April 1. For steps of whole years the year is rounded first: July 2024 becomes
  // 2025, then 2026 at a step of 24 months.
  for (const Case& c : cases) {
    const AxisTime r = RoundUpToTick(c.t, c.level, c.step, c.dayCount);
    EXPECT_EQ(r.s, c.expected.s) << "level " << c.level << " step " << c.step << " at " << c.t.s;
    EXPECT_EQ(r.ns, c.expected.ns) << "level " << c.level << " step " << c.step;
  }
}

TEST_F(TimeAxisTest, AdvanceTickAddsStepUnitsOnTheCalendar) {
  struct Case {
    AxisTime t;
    int level;
    int64_t step;
    AxisTime expected;
  } cases[] = {
      {At(2024, 3, 5, 0, 0, 0, 999999800), kLevelNanoseconds, 500, At(2024, 3, 5, 0, 0, 1, 300)},
      {At(2024, 3, 5, 0, 0, 0, 999000000), kLevelMilliseconds, 2, At(2024, 3, 5, 0, 0, 1, 1000000)},
      {At(2024, 3, 5, 23, 59, 30), kLevelSeconds, 30, At(2024, 3, 6)},
      {At(2024, 2, 28), kLevelDays, 2, At(2024, 3, 1)},
      {At(2024, 1, 1), kLevelMonths, 1, At(2024, 2, 1)},
      {At(2024, 11, 1), kLevelMonths, 3, At(2025, 2, 1)},
      {At(2024, 1, 1), kLevelMonths, 12, At(2025, 1, 1)},
      {At(2024, 1, 1), kLevelMonths, 60, At(2029, 1, 1)},
  };
  // Carries must reach the next larger fields: 999999800 ns plus 500 ns is one second and 300 ns.
  // Days and months follow the calendar, so two days after February 28 of the leap year 2024 is
  // March 1, and three months after November is February of the next year.
  for (const Case& c : cases) {
    const AxisTime r = AdvanceTick(c.t, c.level, c.step);
    EXPECT_EQ(r.s, c.expected.s) << "level " << c.level << " step " << c.step;
    EXPECT_EQ(r.ns, c.expected.ns) << "level " << c.level << " step " << c.step;
  }
}

TEST_F(TimeAxisTest, TickLabelsInLongShortAndDayCountForms) {
  const AxisTime t = At(2024, 3, 5, 10, 5, 7, 123456789);
  // Time zero is January 1, 1990, so January 4 is day 3. The minute labels pad this count to two
  // digits, the hour and day labels do not.
  const AxisTime dayThree = At(1990, 1, 4, 10, 5);  // day count 3
  struct Case {
    AxisTime t;
    int level;
    int64_t step;
    bool longForm, dayCount;
    const char* expected;
  } cases[] = {
      {t, kLevelNanoseconds, 1, true, false, "789ns"},
      {t, kLevelNanoseconds, 1, false, false, "789ns"},
      {t, kLevelMicroseconds, 1, true, false, ".123456"},
      {t, kLevelMicroseconds, 1, false, false, ".123456"},
      {t, kLevelMicroseconds, 10, true, false, ".12345"},
      {t, kLevelMicroseconds, 20, true, false, ".12345"},
      {t, kLevelMicroseconds, 100000, true, false, ".1"},
      {t, kLevelMicroseconds, 500000, true, false, ".1"},
      {t, kLevelMilliseconds, 1, true, false, "05:07.123"},
      {t, kLevelMilliseconds, 10, true, false, "05:07.12"},
      {t, kLevelMilliseconds, 1, false, false, "07.123"},
      {t, kLevelMilliseconds, 500, false, false, "07.1"},
      {t, kLevelSeconds, 1, true, false, "10:05:07"},
      {t, kLevelSeconds, 1, false, false, "05:07"},
      {t, kLevelMinutes, 1, true, false, "05-10:05"},
      {t, kLevelMinutes, 1, false, false, "10:05"},
      {dayThree, kLevelMinutes, 1, true, true, "03-10:05"},
      {t, kLevelHours, 1, true, false, "03/05-10"},
      {t, kLevelHours, 1, false, false, "05-10"},
      {dayThree, kLevelHours, 1, true, true, "3-10"},
      {t, kLevelDays, 1, true, false, "2024-03/05"},
      {t, kLevelDays, 1, false, false, "03/05"},
      {dayThree, kLevelDays, 1, true, true, "3"},
      {t, kLevelMonths, 1, true, false, "2024-03"},
      {t, kLevelMonths, 1, false, false, "03"},
  };
  // Digits that the step cannot change are cut, not rounded. A step of 10 or 20 microseconds drops
  // one digit and 500000 drops five, leaving ".1"; at 1 microsecond the 789 ns left over do not
  // turn .123456 into .123457.
  for (const Case& c : cases)
    EXPECT_EQ(Label(c.t, c.level, c.step, c.longForm, c.dayCount), c.expected)
        << "level " << c.level << " step " << c.step << " long " << c.longForm;

  DecimalSeparator() = ',';
  EXPECT_EQ(Label(t, kLevelMicroseconds, 1, true), ",123456");
  EXPECT_EQ(Label(t, kLevelMilliseconds, 1, true), "05:07,123");
  // Room for three characters and the terminator: the label "2024-03/05" is cut to fit and still
  // ends properly.
  char tiny[4];
  FormatTickLabel(tiny, sizeof tiny, t, kLevelDays, 1, true);
  EXPECT_STREQ(tiny, "202");
}

TEST_F(TimeAxisTest, UnitLabels) {
  struct Case {
    int level;
    bool longForm, dayCount;
    const char* expected;
  } cases[] = {
      {kLevelNanoseconds, true, false, "NNNns"},      {kLevelMicroseconds, false, false, ".MILMIC"},
      {kLevelMicroseconds, true, false, ".MILMIC"},   {kLevelMilliseconds, false, false, "SS.MIL"},
      {kLevelMilliseconds, true, false, "MM:SS.MIL"}, {kLevelSeconds, false, false, "MM:SS"},
      {kLevelSeconds, true, false, "HH:MM:SS"},       {kLevelMinutes, false, false, "HH:MM"},
      {kLevelMinutes, true, false, "DD-HH:MM"},       {kLevelHours, false, false, "DD-HH"},
      {kLevelHours, true, false, "MM/DD-HH"},         {kLevelDays, false, false, "MM/DD"},
      {kLevelDays, true, false, "YYYY-MM/DD"},        {kLevelDays, true, true, "DDD"},
      {kLevelMonths, false, false, "YYYY-MM"},        {kLevelMonths, true, false, "YYYY-MM"},
  };
  for (const Case& c : cases) {
    char text[kUnitLabelSize];
    // A null canvas is allowed because the y of -1 means that nothing is drawn. The text is still
    // written to the buffer.
    DrawTimeUnitLabel(nullptr, c.level, c.longForm, 0, -1, text, c.dayCount);
    EXPECT_STREQ(text, c.expected) << "level " << c.level << " long " << c.longForm;
  }

  FakeCanvas canvas;
  char text[kUnitLabelSize];
  DecimalSeparator() = ',';
  // A negative x asks for right alignment at its absolute value, so -300 draws a text ending at
  // 300.
  DrawTimeUnitLabel(&canvas, kLevelMilliseconds, false, -300, 20, text);
  // The caller may also pass no buffer and just have the label drawn.
  DrawTimeUnitLabel(&canvas, kLevelSeconds, true, 15, 20, nullptr);
  DrawTimeUnitLabel(&canvas, kLevelSeconds, true, 15, -1, text);  // text only
  // The third call had y = -1, so it filled the buffer without adding a drawn text.
  ASSERT_EQ(canvas.texts.size(), 2u);
  EXPECT_EQ(canvas.texts[0].text, "SS,MIL");
  EXPECT_EQ(canvas.texts[0].x, 300);
  EXPECT_TRUE(canvas.texts[0].right);
  EXPECT_EQ(canvas.texts[1].x, 15);
  EXPECT_FALSE(canvas.texts[1].right);
  EXPECT_STREQ(text, "HH:MM:SS");
}

TEST_F(TimeAxisTest, TimeDiffAndCalendarDays) {
  AxisTime d;
  // The nanoseconds borrow from the seconds: 1.1 s minus 0.9 s is 0 s and 200000000 ns, not 1 s
  // with a negative rest.
  EXPECT_TRUE(TimeDiff(At(2024, 1, 1, 0, 0, 0, 900000000), At(2024, 1, 1, 0, 0, 1, 100000000), &d));
  EXPECT_EQ(d.s, 0);
  EXPECT_EQ(d.ns, 200000000);
  // The return value tells whether the end lies after the start. A reversed pair still gets its
  // negative difference written, and equal times count as false.
  EXPECT_FALSE(TimeDiff(At(2024, 1, 1, 0, 0, 1), At(2024, 1, 1), &d));
  EXPECT_EQ(d.s, -1);
  EXPECT_FALSE(TimeDiff(At(2024, 1, 1), At(2024, 1, 1), nullptr));

  EXPECT_TRUE(SameCalendarDay(At(2024, 1, 1), At(2024, 1, 1, 23, 59, 59)));
  // Two hours apart, yet on different days: the date decides, not the distance.
  EXPECT_FALSE(SameCalendarDay(At(2024, 1, 1, 23), At(2024, 1, 2, 1)));
  const CivilTime c = SecsToCalendar(0);
  EXPECT_EQ(c.year, 1990);
  EXPECT_EQ(CalendarToSecs(c), 0);
}

// ---- BuildTimeAxis ----

class BuildTimeAxisTest : public TimeAxisTest {
 protected:
  // Places the axis at pixel 10 rather than 0, so that a tick at its very start is nonzero and its
  // sign can still tell the kind of tick. Fields not set here keep the defaults of
  // TimeAxisRequest.
  TimeAxisRequest Request(AxisTime start, AxisTime end, int length) {
    TimeAxisRequest r;
    r.start = start;
    r.end = end;
    r.labelBaseline = 40;
    r.left = 10;
    r.right = 10 + length;
    r.lastLabelRoom = 60;
    r.unitX = 5;
    r.unitY = 55;
    return r;
  }
  int Build(const TimeAxisRequest& r) {
    // The canvas collects texts over several builds, so it is emptied here. The tick vector is
    // left to BuildTimeAxis, which has to replace its old contents.
    canvas_.texts.clear();
    return BuildTimeAxis(&canvas_, r, &ticks_, unit_);
  }
  // The tick labels drawn, in order (the unit label is the first text).
  std::vector<std::string> Labels() const {
    std::vector<std::string> out;
    // Skipping the first text is right only while the unit label is drawn. With unitY at -1 this
    // would lose the first tick label.
    for (size_t i = 1; i < canvas_.texts.size(); ++i) out.push_back(canvas_.texts[i].text);
    return out;
  }
  std::vector<int> Majors() const {
    std::vector<int> out;
    // Positive positions are the labelled ticks. Minor ticks, and ticks whose label found no room,
    // come back negated.
    for (int p : ticks_)
      if (p > 0) out.push_back(p);
    return out;
  }
  int Minors() const {
    int n = 0;
    for (int p : ticks_) n += p < 0 ? 1 : 0;
    return n;
  }

  FakeCanvas canvas_;
  std::vector<int> ticks_;
  char unit_[kUnitLabelSize];
};

TEST_F(BuildTimeAxisTest, NoAxisForShortAxesOrEmptyWindows) {
  const AxisTime a = At(2024, 3, 5, 10);
  struct Case {
    TimeAxisRequest r;
  } cases[] = {
      {Request(a, Plus(a, 10), 19)},
      {Request(a, a, 500)},
      {Request(Plus(a, 10), a, 500)},
  };
  // Three reasons to build nothing: an axis under 20 pixels, a window without length and a
  // reversed one. Not even the unit label may be drawn then.
  for (const Case& c : cases) {
    EXPECT_EQ(Build(c.r), 0);
    EXPECT_TRUE(ticks_.empty());
    EXPECT_TRUE(canvas_.texts.empty());
  }
  TimeAxisRequest r = Request(a, Plus(a, 10), 500);
  // Negative room for the last label is refused in the same way, although the window and the axis
  // are fine.
  r.lastLabelRoom = -1;
  EXPECT_EQ(Build(r), 0);
  EXPECT_EQ(Build(Request(a, Plus(a, 10), 20)) > 0, true);  // 20 pixels are enough to try
}

TEST_F(BuildTimeAxisTest, TenSecondsOnANarrowAxisMoveOnToSeconds) {
  // 20 pixels a second: no millisecond step keeps its 9-character labels
  // apart, so the search goes on to level 3 and takes 5 s.
  const AxisTime a = At(2024, 3, 5, 10, 0, 0);
  // Even the largest millisecond step, 500 ms, is just 10 pixels here. A step of 5 s is 100
  // pixels, enough for a 48 pixel label. The three labelled ticks and four minor ones in each of
  // the two gaps make 11.
  ASSERT_EQ(Build(Request(a, Plus(a, 10), 200)), 11);
  EXPECT_STREQ(unit_, "HH:MM:SS");
  // The last label belongs to the tick on the right end, 210. It starts at 213 and ends at 261,
  // which is 51 pixels past the end and within the 60 of lastLabelRoom.
  EXPECT_EQ(Labels(), (std::vector<std::string>{"10:00:00", "10:00:05", "10:00:10"}));
  EXPECT_EQ(Majors(), (std::vector<int>{10, 110, 210}));
  // Five minor intervals of one second each.
  EXPECT_EQ(ticks_, (std::vector<int>{10, -30, -50, -70, -90, 110, -130, -150, -170, -190, 210}));
  // Labels start half a "0" behind their tick, on the baseline.
  EXPECT_EQ(canvas_.texts[1].x, 10 + 0 + 3);
  EXPECT_EQ(canvas_.texts[1].y, 40);
  EXPECT_EQ(canvas_.texts[0].text, "HH:MM:SS");
  EXPECT_EQ(canvas_.texts[0].x, 5);
}

TEST_F(BuildTimeAxisTest, TenSecondsWithShortLabelsStayAtMilliseconds) {
  const AxisTime a = At(2024, 3, 5, 10, 0, 0);
  TimeAxisRequest r = Request(a, Plus(a, 10), 1000);
  // Four characters take 24 pixels. At 100 pixels a second a step of 200 ms would leave 20, while
  // 500 ms leaves 50.
  r.longLabels = false;
  const int n = Build(r);
  EXPECT_STREQ(unit_, "SS.MIL");
  EXPECT_EQ(n, 21);  // every 500 ms; ten or more majors get no minors
  EXPECT_EQ(Minors(), 0);
  ASSERT_GE(Labels().size(), 2u);
  EXPECT_EQ(Labels()[0], "00.0");  // step 500 cuts two digits
  EXPECT_EQ(Labels()[1], "00.5");
}

TEST_F(BuildTimeAxisTest, MinuteLabelsCarryTheDayOnlyAcrossMidnight) {
  // Both windows here last two hours and make the same request for label form. The different unit
  // texts therefore come from the dates of the two ends alone.
  ASSERT_GT(Build(Request(At(2024, 3, 5, 23), At(2024, 3, 6, 1), 600)), 0);
  EXPECT_STREQ(unit_, "DD-HH:MM");
  EXPECT_EQ(Labels().front(), "05-23:00");

  ASSERT_GT(Build(Request(At(2024, 3, 5, 10), At(2024, 3, 5, 12), 600)), 0);
  EXPECT_STREQ(unit_, "HH:MM");
  EXPECT_EQ(Labels().front(), "10:00");
}

TEST_F(BuildTimeAxisTest, YearlyTicksFallOnMultiplesOfTheStepFrom1900) {
  ASSERT_GT(Build(Request(At(2013, 6, 1), At(2023, 6, 1), 260)), 0);
  EXPECT_STREQ(unit_, "YYYY-MM");
  const std::vector<std::string> labels = Labels();
  ASSERT_FALSE(labels.empty());
  for (const std::string& label : labels) {
    EXPECT_EQ(label.substr(4), "-01") << label;
    // atoi stops at the hyphen and so reads just the year. The test passes for any step of a
    // multiple of five years counted from 1900, for example labels at 2015 and 2020.
    EXPECT_EQ((atoi(label.c_str()) - 1900) % 5, 0) << label;
  }
}

TEST_F(BuildTimeAxisTest, OneFittingTickGivesWayToAFinerStepWithMoreLabels) {
  // Over three years on 100 pixels a two-year step shows one label; the
  // yearly step shows two of its three labels.
  ASSERT_GT(Build(Request(At(2020, 3, 1), At(2023, 3, 1), 100)), 0);
  // A two-year step hits only 2022. The yearly ticks fall near pixels 38, 71 and 104, about 33
  // apart, but a label of seven characters takes 42. The label of 2022 is therefore left out, and
  // the other two fit.
  EXPECT_EQ(Labels(), (std::vector<std::string>{"2021-01", "2023-01"}));
  ASSERT_EQ(Majors().size(), 2u);
  // The unlabelled yearly tick in between is returned negated.
  int between = 0;
  // At least one is asked for, not exactly one, since minor ticks are negated as well and may lie
  // in the same gap.
  for (int p : ticks_)
    if (p < 0 && -p > Majors()[0] && -p < Majors()[1]) ++between;
  EXPECT_GE(between, 1);
}

TEST_F(BuildTimeAxisTest, UnitLabelRightAlignedOrNotDrawn) {
  const AxisTime a = At(2024, 3, 5, 10);
  TimeAxisRequest r = Request(a, Plus(a, 10), 200);
  r.unitX = -250;
  Build(r);
  ASSERT_FALSE(canvas_.texts.empty());
  EXPECT_TRUE(canvas_.texts[0].right);
  EXPECT_EQ(canvas_.texts[0].x, 250);
  r.unitY = -1;
  Build(r);
  // Goes through the drawn texts directly, because Labels() expects the unit label in front. The
  // unit text must still arrive in unit_ when it is not drawn.
  for (const FakeCanvas::Text& t : canvas_.texts) EXPECT_NE(t.text, "HH:MM:SS");
  EXPECT_STREQ(unit_, "HH:MM:SS");
}

TEST_F(BuildTimeAxisTest, DayCountModeCountsDaysFromTimeZero) {
  TimeAxisRequest r = Request(At(1990, 1, 1), At(1990, 1, 31), 300);
  r.dayCount = true;
  ASSERT_GT(Build(r), 0);
  EXPECT_STREQ(unit_, "DDD");
  // The window starts at day 0, and its labels must be bare counts, without the separators of a
  // date.
  for (const std::string& label : Labels())
    EXPECT_EQ(label.find_first_not_of("0123456789"), std::string::npos) << label;
}

TEST_F(BuildTimeAxisTest, AnyWindowGivesTicksInsideTheAxis) {
  const AxisTime base = At(2024, 3, 5, 10, 11, 12, 345678901);
  // Seconds and nanoseconds of window lengths from 1 ns to 300 years. The LL suffix matters for
  // the longest: 300 years are 9460800000 s, more than a 32-bit int holds.
  const int64_t lengths[][2] = {
      {0, 1},
      {0, 700},
      {0, 123456},
      {0, 987654321},
      {1, 0},
      {7, 0},
      {59, 0},
      {61, 0},
      {600, 0},
      {3599, 0},
      {7200, 0},
      {86399, 0},
      {86400 * 2, 0},
      {86400 * 40, 0},
      {86400 * 400, 0},
      {86400LL * 365 * 3, 0},
      {86400LL * 365 * 30, 0},
      {86400LL * 365 * 300, 0},
  };
  const int pixels[] = {20, 37, 100, 640, 3000};
  for (const auto& length : lengths)
    for (int px : pixels)
      for (int dayCount = 0; dayCount <= 1; ++dayCount)
        for (int longLabels = 0; longLabels <= 1; ++longLabels) {
          TimeAxisRequest r = Request(base, Plus(base, length[0], length[1]), px);
          r.dayCount = dayCount != 0;
          r.longLabels = longLabels != 0;
          const int n = Build(r);
          SCOPED_TRACE(testing::Message() << length[0] << " s " << length[1] << " ns on " << px);
          // Checked on every round although ticks_ is reused, so ticks left over from an earlier
          // window would show up as a wrong count.
          ASSERT_EQ(n, static_cast<int>(ticks_.size()));
          // A narrow axis may have no step that fits, and an empty result is accepted. The checks
          // below are for axes that were built, which need at least one labelled tick.
          if (n == 0) continue;
          EXPECT_LE(n, 2 * kMaxAxisTicks);
          EXPECT_FALSE(Majors().empty());
          for (int p : ticks_) {
            EXPECT_GE(std::abs(p), r.left);
            // Ticks may lie beyond the right end, as far as the room reserved for the last label.
            EXPECT_LE(std::abs(p), r.right + r.lastLabelRoom);
          }
          // Positions are compared without their sign, since labelled and other ticks are mixed in
          // one list. Neighbours may share a pixel after rounding, so equal positions pass.
          for (size_t i = 1; i < ticks_.size(); ++i) EXPECT_LE(std::abs(ticks_[i - 1]), std::abs(ticks_[i]));
        }
}

}  // namespace
