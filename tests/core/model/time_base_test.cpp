/*
 * Checks the calendar arithmetic, the wall clock, and the rounding and text forms of times held as
 * doubles of seconds since 1990. Tests that depend on the clock, the begin time or a setting run
 * in a fixture whose sources return values the tests write. A clock reading passes from SetClock
 * through the hook into GetTimeNow, which also consults the global Now(), so tests of the monotone
 * flag must set that first. Expected values come from worked tables, from the library's floor and
 * fmod, and from the general formatter as the measure for the quick one.
 */
#include "core/model/time_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/settings_helpers.h"
#include "core/model/civil_date.h"

namespace {

// ---- Calendar arithmetic ----

TEST(CivilDateTest, KnownDatesGiveTheirCalendarSeconds) {
  // Each row is checked in both directions, from fields to seconds and back. The last row, one
  // second before 1970, needs division that rounds down: truncation towards zero would put -1 on
  // the first of January.
  struct Case {
    int64_t year;
    int month, day, hour, minute, second;
    int64_t seconds;
  } cases[] = {
      {1970, 1, 1, 0, 0, 0, 0},
      {1990, 1, 1, 0, 0, 0, 631152000},
      {1996, 2, 29, 12, 0, 0, 825595200},
      {2000, 3, 1, 0, 0, 0, 951868800},
      {2038, 1, 19, 3, 14, 8, 2147483648LL},  // one past the 32-bit limit
      {2099, 12, 31, 23, 59, 59, 4102444799LL},
      {2100, 3, 1, 0, 0, 0, 4107542400LL},  // 2100 is no leap year
      {1969, 12, 31, 23, 59, 59, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    EXPECT_EQ(CivilToSeconds(c.year, c.month, c.day, c.hour, c.minute, c.second), c.seconds);
    const CivilTime back = SecondsToCivil(c.seconds);
    EXPECT_EQ(back.year, c.year);
    EXPECT_EQ(back.month, c.month);
    EXPECT_EQ(back.day, c.day);
    EXPECT_EQ(back.hour, c.hour);
    EXPECT_EQ(back.minute, c.minute);
    EXPECT_EQ(back.second, c.second);
  }
}

// Out-of-range fields are not errors: month 0 is December of the year before, and day 0 is the
// last day of the month before, here 29 February of a leap year. Callers can thus add to a field
// without normalising it first.
TEST(CivilDateTest, FieldsOutOfRangeCarryOverLikeMktime) {
  const int64_t jan1 = CivilToSeconds(2025, 1, 1, 0, 0, 0);
  EXPECT_EQ(CivilToSeconds(2024, 13, 1, 0, 0, 0), jan1);  // month 13
  EXPECT_EQ(CivilToSeconds(2025, 0, 1, 0, 0, 0), CivilToSeconds(2024, 12, 1, 0, 0, 0));
  EXPECT_EQ(CivilToSeconds(2024, 3, 0, 0, 0, 0), CivilToSeconds(2024, 2, 29, 0, 0, 0));
  EXPECT_EQ(CivilToSeconds(2024, 12, 31, 24, 0, 0), jan1);
  EXPECT_EQ(CivilToSeconds(2024, 12, 31, 23, 59, 60), jan1);
  EXPECT_EQ(CivilToSeconds(2025, 1, 1, 0, 0, -1), jan1 - 1);
}

// Walks the calendar a day at a time, over 2000, which is a leap year, and 1900 and 2100, which
// are not.
TEST(CivilDateTest, EveryDayFrom1900To2100FollowsItsPredecessor) {
  int64_t year;
  int month, day;
  const int64_t first = DaysFromCivil(1900, 1, 1);
  const int64_t last = DaysFromCivil(2100, 12, 31);
  // Supplies the predecessor for the first step of the loop.
  CivilFromDays(first, &year, &month, &day);
  ASSERT_EQ(year, 1900);
  for (int64_t d = first + 1; d <= last; ++d) {
    int64_t y2;
    int m2, d2;
    CivilFromDays(d, &y2, &m2, &d2);
    const bool nextDay = y2 == year && m2 == month && d2 == day + 1;
    // No month ends before day 28, so an earlier change of month is an error.
    const bool nextMonth = y2 == year && m2 == month + 1 && d2 == 1 && day >= 28;
    const bool nextYear = y2 == year + 1 && m2 == 1 && d2 == 1 && month == 12 && day == 31;
    ASSERT_TRUE(nextDay || nextMonth || nextYear) << y2 << "-" << m2 << "-" << d2;
    // The inverse has to return the same day number, which catches a date that looks like a proper
    // successor but belongs to another day.
    ASSERT_EQ(DaysFromCivil(y2, m2, d2), d);
    // The accepted date becomes the predecessor of the next one.
    year = y2;
    month = m2;
    day = d2;
  }
}

// Reads the real clock, without the fixture and its hook. The values cannot be known, so just
// their limits are checked; the year bound rejects a clock that still stands at 1970.
TEST(WallClockTest, ThePlatformClockGivesAPlausibleDate) {
  WallClock c;
  PlatformReadWallClock(&c);
  EXPECT_GE(c.year, 2020);
  EXPECT_TRUE(c.month >= 1 && c.month <= 12);
  EXPECT_TRUE(c.day >= 1 && c.day <= 31);
  EXPECT_TRUE(c.hour >= 0 && c.hour <= 23);
  EXPECT_TRUE(c.milliseconds >= 0 && c.milliseconds <= 999);
}

// ---- Fixture: clock, settings and globals of the time base ----

struct FakeWallClock {
  static inline WallClock now;
  static void Read(WallClock* out) { *out = now; }
};

// The measurement begin that BeginTime hands to the time base; tests write it directly.
double g_begin = 0;
double BeginTime() { return g_begin; }

class TimeBaseTest : public testing::Test {
 protected:
  // Both setters return the source they replace, which is kept for TearDown. Now() at 0 stands for
  // a time not yet known, so the monotone correction starts without a predecessor.
  void SetUp() override {
    previousClock_ = SetWallClockHook(&FakeWallClock::Read);
    previousBegin_ = SetBeginTimeSource(&BeginTime);
    g_begin = 0;
    Now() = 0;
    TimeDisplayMode() = 0;
    DecimalSeparator() = '.';
  }
  // The two sources get their earlier values back, while the settings are put to fixed defaults.
  void TearDown() override {
    SetWallClockHook(previousClock_);
    SetBeginTimeSource(previousBegin_);
    Now() = 0;
    TimeDisplayMode() = 0;
    DecimalSeparator() = '.';
  }
  static void SetClock(int year, int month, int day, int hour, int minute, int second, int ms) {
    FakeWallClock::now = WallClock{year, month, day, hour, minute, second, ms};
  }
  // Gives whole seconds; tests add a fraction to the result where they need one.
  static double Time(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return MakeTimeOf(year, month, day, hour, minute, second);
  }

  WallClockHook previousClock_ = nullptr;
  BeginTimeSource previousBegin_ = nullptr;
};

TEST_F(TimeBaseTest, MakeTimeCountsFrom1990AndSplitTimeInvertsIt) {
  EXPECT_EQ(GetEpoch1990(), 631152000);
  EXPECT_EQ(Time(1990, 1, 1), 0.0);
  EXPECT_EQ(Time(1990, 1, 1, 0, 0, 1), 1.0);
  // Times before 1990 do not become negative but are held at 0.
  EXPECT_EQ(Time(1989, 12, 31, 23, 59, 59), 0.0);  // before the origin
  EXPECT_EQ(Time(1990, 1, 2), 86400.0);

  const double t = Time(2061, 7, 14, 13, 45, 30);  // beyond 32-bit seconds since 1970
  TimeParts tp;
  DateParts dp;
  // The three quarters of a second are dropped: SplitTime works on whole seconds and reports 0
  // hundredths.
  SplitTime(t + 0.75, &tp, &dp);
  EXPECT_EQ(dp.year, 2061);
  EXPECT_EQ(dp.month, 7);
  EXPECT_EQ(dp.day, 14);
  EXPECT_EQ(tp.hour, 13);
  EXPECT_EQ(tp.minute, 45);
  EXPECT_EQ(tp.second, 30);
  EXPECT_EQ(tp.hundredths, 0);
  SplitTime(t, nullptr, nullptr);  // no outputs asked for
}

// Years from 1996 to 2099 are taken as read, and others become 1996 with month, day and time of
// day kept. The 456 milliseconds count as 0.45 because the clock is cut to hundredths.
TEST_F(TimeBaseTest, GetTimeNowReadsTheClockAndReplacesYearsNoClockCanHave) {
  struct Case {
    int clockYear;
    int expectedYear;
  } cases[] = {
      {2024, 2024}, {1996, 1996}, {2030, 2030}, {2031, 2031}, {2035, 2035},
      {2099, 2099}, {2100, 1996}, {1995, 1996}, {1980, 1996},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clockYear);
    SetClock(c.clockYear, 6, 15, 10, 20, 30, 456);
    EXPECT_NEAR(GetTimeNow(0), Time(c.expectedYear, 6, 15, 10, 20, 30) + 0.45, 1e-9);
  }
}

// The 999 milliseconds give 99 hundredths. Rounding them would give 100 and need a carry into the
// second.
TEST_F(TimeBaseTest, GetLocalTimePartsSplitsTheClock) {
  SetClock(2024, 2, 29, 23, 59, 58, 999);
  TimeParts tp;
  DateParts dp;
  GetLocalTimeParts(&tp, &dp);
  EXPECT_EQ(dp.year, 2024);
  EXPECT_EQ(dp.month, 2);
  EXPECT_EQ(dp.day, 29);
  EXPECT_EQ(tp.hour, 23);
  EXPECT_EQ(tp.minute, 59);
  EXPECT_EQ(tp.second, 58);
  EXPECT_EQ(tp.hundredths, 99);
  GetLocalTimeParts(nullptr, nullptr);
}

TEST_F(TimeBaseTest, MonotoneTimesKeepRisingOverDaylightSavingSteps) {
  const double base = Time(2024, 10, 27, 2, 59, 59);
  SetClock(2024, 10, 27, 2, 59, 59, 0);
  // The flag compares the clock with Now(), so each result has to be stored before the next call.
  // This first call finds 0 and takes the clock as it is.
  Now() = GetTimeNow(1);
  EXPECT_DOUBLE_EQ(Now(), base);

  // The clock goes back from 03:00 to 02:00: the time stays an hour ahead.
  SetClock(2024, 10, 27, 2, 0, 0, 500);
  // The clock now reads 3598.5 s less than Now(). Adding the hour of the change gives 1.5 s more
  // than the last time, which is the time that really passed.
  Now() = GetTimeNow(1);
  EXPECT_NEAR(Now(), base + 1.5, 1e-9);
  SetClock(2024, 10, 27, 2, 0, 10, 0);
  Now() = GetTimeNow(1);
  EXPECT_NEAR(Now(), base + 11, 1e-9);

  // Without the monotone flag the clock is taken as it is.
  EXPECT_NEAR(GetTimeNow(0), base - 3600 + 11, 1e-9);
}

TEST_F(TimeBaseTest, MonotoneJumpForwardByMoreThanAnHourIsReduced) {
  const double base = Time(2024, 3, 31, 1, 59, 0);
  Now() = base;
  SetClock(2024, 3, 31, 3, 0, 0, 0);  // 61 minutes later
  // The clock is 3660 s ahead, more than an hour, so 3600 s are taken off and 60 s remain. The
  // result is not stored, and the next check compares with the same base.
  EXPECT_NEAR(GetTimeNow(1), base + 60, 1e-9);
  SetClock(2024, 3, 31, 2, 30, 0, 0);  // 31 minutes later: no step
  EXPECT_NEAR(GetTimeNow(1), base + 1860, 1e-9);
}

// A step back of two seconds passes through, so a time with the monotone flag can still fall. The
// hour is added for steps back of about an hour, such as the 3589 s in the test of the autumn
// change.
TEST_F(TimeBaseTest, SmallClockCorrectionBackIsNotTakenForADaylightSavingStep) {
  const double base = Time(2024, 5, 1, 12, 0, 0);
  Now() = base;
  SetClock(2024, 5, 1, 11, 59, 58, 0);  // time synchronisation, two seconds back
  EXPECT_NEAR(GetTimeNow(1), base - 2, 1e-9);
}

TEST_F(TimeBaseTest, MonotoneFlagNeedsAKnownNow) {
  SetClock(2024, 5, 1, 12, 0, 0, 0);
  // Compared with a Now() of 0, a reading from 2024 would look like a jump forward by decades, so
  // 0 has to switch the comparison off.
  Now() = 0;
  EXPECT_DOUBLE_EQ(GetTimeNow(1), Time(2024, 5, 1, 12, 0, 0));
}

// ---- Rounding ----

TEST_F(TimeBaseTest, RoundingRoutinesUseTheirTolerance) {
  // The routine adds 1e-7 before it rounds down: 2.9999999 reaches 3, while 2.9999998 gets to
  // 2.9999999 and stays at 2. Without this, a whole second stored slightly too low would show as
  // the one before.
  EXPECT_EQ(FloorTime(2.9999999), 3.0);
  EXPECT_EQ(FloorTime(2.9999998), 2.0);
  EXPECT_EQ(FloorTime(-0.5), -1.0);

  // The nearest multiple is taken, with halves going up: 7.0 / 2.0 = 3.5 becomes 4 steps, thus
  // 8.0, and -0.3 / 0.5 = -0.6 becomes -1 step.
  struct StepCase {
    double x, step, expected;
  } steps[] = {
      {0.25, 0.5, 0.5}, {0.2499, 0.5, 0.0}, {0.1234, 0.05, 0.1},
      {7.0, 2.0, 8.0},  {-0.3, 0.5, -0.5},  {1.234, 0.0, 1.234},  // no grid: unchanged
  };
  for (const StepCase& c : steps)
    EXPECT_NEAR(RoundToStep(c.x, c.step), c.expected, 1e-12) << c.x << " / " << c.step;

  EXPECT_NEAR(FracTime(12.3456789, 1.0), 0.345679, 1e-12);
  EXPECT_NEAR(FracTime(125.5, 60.0), 5.5, 1e-9);
  EXPECT_EQ(FracTime(1.0, 0.0), 0.0);  // no modulus: no remainder
}

TEST_F(TimeBaseTest, WholeSecondsAndNanosecondsOfATime) {
  // Seconds and nanoseconds must use the same tolerance, or they would disagree next to a whole
  // second: 59.99999995 plus 1e-7 passes 60, so the seconds carry to 60 and the fraction has to be
  // 0 and not 999999 microseconds.
  struct Case {
    double t;
    int64_t seconds;
    int nanos;
  } cases[] = {
      // The fraction is cut to whole microseconds after adding 1e-7, so
      // 12.3456789 has 345,679 microseconds.
      {12.3456789, 12, 345679000}, {59.99999995, 60, 0},     {59.9999998, 59, 999999000}, {0.0, 0, 0},
      {1.5, 1, 500000000},         {3.4e9, 3400000000LL, 0},  // seconds beyond the 32-bit range
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimeSeconds(c.t), c.seconds) << c.t;
    EXPECT_EQ(TimeNanos(c.t), c.nanos) << c.t;
  }
}

TEST_F(TimeBaseTest, RoundingOfBadNumbersDoesNotCrash) {
  const double bad[] = {NAN, INFINITY, -INFINITY, 1e300, -1e300};
  for (double x : bad) {
    // Converting a double beyond the integer's range is undefined in C++, so the size has to be
    // limited before the cast. The same holds for the nanoseconds below.
    EXPECT_LE(std::llabs(TimeSeconds(x)), 1000000000000000LL);
    const int n = TimeNanos(x);
    EXPECT_TRUE(n >= -1000000000 && n <= 1000000000);
  }
  EXPECT_EQ(TimeSeconds(NAN), 0);
}

// ---- FormatTime ----

struct FormatCase {
  double t;
  int code;
  const char* expected;
};

// For example, 90061.25 is 86400 + 3600 + 60 + 1.25, thus one day and 01:01:01.25. Code 11 drops
// leading units that are zero, and negative times give an empty text except with code 14, which
// writes a sign. That sign is left out when nothing remains to show, as for -1e-9. The 9000000 s
// of the code 14 row are 2500 hours, and 2500 - 2400 leaves the 100 shown.
TEST_F(TimeBaseTest, FormatTimeDurations) {
  const FormatCase cases[] = {
      {1.5, 0, "00:00:01.5"},
      {0.0, 0, "00:00:00"},
      {90061.25, 0, "01 - 01:01:01.25"},
      {3725.123456, 1, "01:02:05"},
      {3725.123456, 2, "02:05.123"},
      {3725.123456, 3, "05.123456"},
      {3725.123456, 4, ".123456"},
      {3725.5, 5, "01:02:05.500000"},
      {3725.5, 9, "01:02:05.500000"},
      {1.9999996, 5, "00:00:01.999999"},  // the fraction is cut, not rounded
      {1.0000004, 5, "00:00:01.000000"},
      {86399.75, 0, "23:59:59.75"},
      {359999.5, 13, "04 - 03:59:59.500000"},
      {90061.5, 1, "01:01:01"},  // the day prefix is dropped
      {90061.5, 13, "01 - 01:01:01.500000"},
      {5.0, 11, "05.0"},
      {65.25, 11, "01:05.25"},
      {0.5, 11, "0.5"},
      {3600.0, 11, "01:00:00"},
      {0.0, 11, "0"},
      {12.3456789, 11, "12.345679"},
      {86400.0, 11, "01 - 00:00"},
      {86400.5, 11, "01 - 00:00:00.5"},
      {86405.0, 11, "01 - 00:00:05"},
      {-90.0, 14, "-01:30"},
      {-0.25, 14, "-0.25"},
      {90.0, 14, "01:30"},
      {9000000.0, 14, "100:00:00"},  // hours run up to 2399, no days
      {-1e-9, 14, "0"},
      {-1.0, 0, ""},
      {-1.0, 11, ""},
      {-1.0, -1, ""},
  };
  for (const FormatCase& c : cases)
    EXPECT_STREQ(FormatTime(c.t, nullptr, c.code), c.expected) << c.t << " code " << c.code;
}

TEST_F(TimeBaseTest, FormatTimeClockForms) {
  // A quarter of a second, so the rows also tell which forms keep the fraction and which drop it.
  // The later row with a whole second shows code -6 leaving the fraction out altogether.
  const double t = Time(2024, 3, 5, 6, 7, 8) + 0.25;
  const FormatCase cases[] = {
      {t, -6, "05.03.2024 06:07:08.25"},
      {t, -5, "05.03.2024"},
      {t, -4, "05.03.2024 06:07:08"},
      {t, -3, "06:07:08"},
      {t, -2, "2024.03.05"},
      {t, -1, "2024.03.05 06:07:08"},
      {t, -7, "2024.03.05 06:07:08"},
      {t, 10, "2024.03.05 06:07:08.25"},
      {t, 12, "2024.03.05 06:07:08.250000"},
      {t, 15, "2024.03.05 06:07:08.250000"},
      {Time(2024, 3, 5, 6, 7, 8), -6, "05.03.2024 06:07:08"},
      {Time(2099, 12, 31, 23, 59, 59), -1, "2099.12.31 23:59:59"},
      {Time(2060, 2, 29, 0, 0, 0), -2, "2060.02.29"},
  };
  // The begin time is 0 here, so clock mode has nothing to add and both modes must give the same
  // text.
  for (int mode = 0; mode <= 1; ++mode) {
    TimeDisplayMode() = mode;
    for (const FormatCase& c : cases)
      EXPECT_STREQ(FormatTime(c.t, nullptr, c.code), c.expected) << "code " << c.code << " mode " << mode;
  }
}

// FloorTime and FracTime give the library's floor and fmod results of the
// time plus its tolerance, bit for bit (the sign of a zero too), over a table
// of edges and a fuzzed set.
TEST(TimeArithmeticTest, FloorAndFractionAreTheLibrarys) {
  // Includes values beyond the 64-bit integer range, such as 9.3e18, where a floor made by an
  // integer cast would fail. It also covers both sides of 536870912, which is 2^29: from there on
  // the distance between doubles is 1.19e-7 and replaces 1e-7 as the tolerance.
  std::vector<double> xs = {0.0,
                            -0.0,
                            1e-7,
                            -1e-7,
                            -2e-7,
                            0.5,
                            -0.5,
                            2.0,
                            -3.0,
                            1e15,
                            -1e15,
                            4.5e15,
                            9.007199254740993e15,
                            9.1e18,
                            9.3e18,
                            -9.3e18,
                            1e300,
                            -1e300,
                            NAN,
                            INFINITY,
                            -INFINITY,
                            0.9999999,
                            0.99999990000001,
                            -0.9999999,
                            5e-324,
                            -5e-324,
                            536870912.0,
                            536870911.99999994,
                            1167267600.62,
                            1167267601.0 - 2.384185791015625e-7,
                            -1167267600.62};
  // A fixed seed makes a failure repeatable. It must not be 0, because the shifts and
  // exclusive-ors below would then yield 0 for ever.
  uint64_t state = 0x853C49E6748FEA9Bull;
  for (int i = 0; i < 200000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // The upper 53 bits divided by 2^53 give a value from 0 up to but not including 1, with no
    // rounding.
    const double unit = static_cast<double>(state >> 11) / 9007199254740992.0;
    const double scale[] = {1.0, 100.0, 86400.0, 1e9, 3e11, 1e15, 1e19};
    double x = unit * scale[state % 7];
    if ((state >> 3) % 2) x = -x;
    // A quarter of the values become whole seconds plus hundredths, which lie next to the edges
    // where the tolerance decides.
    if ((state >> 4) % 4 == 0) x = std::floor(x) + (state >> 40) % 100 * 0.01;
    xs.push_back(x);
  }
  // Two NaNs count as equal whatever their bits, since neither == nor a comparison of bytes would
  // be right for them.
  auto same = [](double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
  };
  // The tolerance: 1e-7, or the distance to the next larger double where
  // that is larger (times of today's dates).
  auto tolerance = [](double x) {
    const double a = std::fabs(x);
    // For infinity the difference below would be infinity minus infinity, a NaN, and would spoil
    // the expected floor.
    if (!std::isfinite(a)) return 1e-7;
    // Near 1.17e9 s doubles are 2.38e-7 apart. Adding 1e-7 is less than half of that and would
    // round back to the same number, so the tolerance has to grow to a full step.
    return std::max(1e-7, std::nextafter(a, INFINITY) - a);
  };
  for (double x : xs) {
    const double floorWanted = std::floor(x + tolerance(x));
    ASSERT_TRUE(same(FloorTime(x), floorWanted)) << x;
    for (double m : {1.0, 60.0, 0.01}) {
      // Cuts the remainder to whole microseconds. The 0.1 offsets a product that lands just below
      // a whole number, such as 344999.99999 for 345000.
      double fracWanted = std::floor(std::fmod(x + tolerance(x), m) * 1e6 + 0.1) * 1e-6;
      // A NaN or infinite time has no remainder, and 0 is expected in its place.
      if (!std::isfinite(fracWanted)) fracWanted = 0.0;
      ASSERT_TRUE(same(FracTime(x, m), fracWanted)) << x << " modulo " << m;
    }
  }
}

// Times of today's dates are held to less than the plain tolerance of 1e-7:
// a time read with hundredths, or stepped back from a whole second in
// hundredths as the loggers' curves are, still shows its whole hundredths
// (and milliseconds, whole milliseconds) in every form, and the whole
// second carries where the fraction rounds up to it.
TEST_F(TimeBaseTest, TimesOfTodaysDatesShowWholeHundredthsAndMilliseconds) {
  EXPECT_STREQ(FormatTime(Time(2026, 12, 15, 1, 48, 11) + 0.62, nullptr, -6), "15.12.2026 01:48:11.62");
  // 38 hundredths before second 12 is again 11.62, but the subtraction may end on a different
  // double than the addition above.
  EXPECT_STREQ(FormatTime(Time(2026, 12, 15, 1, 48, 12) - 38 * 0.01, nullptr, -6), "15.12.2026 01:48:11.62");
  EXPECT_STREQ(FormatTime(Time(2026, 12, 15, 1, 48, 12) - 2.384185791015625e-7, nullptr, -1),
               "2026.12.15 01:48:12");  // one unit in the last place below the second
  // The distance between doubles grows with the date, from about 3e-8 s in 1996 to 4.8e-7 s in
  // 2099. It doubles at 2^31 s, which falls on 19 January 2058, between the two days listed around
  // that date.
  struct Day {
    int year, month, day;
  } days[] = {{1996, 1, 1},   {2006, 12, 31}, {2007, 1, 2},  {2024, 3, 5},
              {2026, 12, 15}, {2057, 12, 31}, {2058, 1, 20}, {2099, 12, 31}};
  for (int mode = 0; mode <= 1; ++mode) {
    TimeDisplayMode() = mode;
    for (const Day& d : days) {
      // One second is left before midnight, so stepping back from the next second does not touch
      // the date.
      const double second = Time(d.year, d.month, d.day, 23, 59, 58);
      char date[16];
      std::snprintf(date, sizeof date, "%02d.%02d.%04d", d.day, d.month, d.year);
      for (int h = 0; h < 100; ++h) {
        char fraction[8] = "";
        // The form drops a trailing zero and, for a whole second, the separator too: 5 gives .05,
        // 50 gives .5 and 0 gives nothing.
        if (h) std::snprintf(fraction, sizeof fraction, h % 10 ? ".%02d" : ".%d", h % 10 ? h : h / 10);
        const std::string wanted = std::string(date) + " 23:59:58" + fraction;
        // Added to the second, and stepped back from the next one.
        for (double t : {second + h * 0.01, second + 1.0 - (100 - h) * 0.01}) {
          ASSERT_EQ(FormatTime(t, nullptr, -6), wanted) << d.year << " hundredths " << h;
          // Text, nanoseconds and seconds have to agree on the same time; a carry in one of them
          // alone would show here.
          ASSERT_EQ(TimeNanos(t), h * 10000000) << d.year << " hundredths " << h;
          ASSERT_EQ(TimeSeconds(t), static_cast<int64_t>(second)) << d.year << " hundredths " << h;
        }
      }
      for (int ms = 0; ms < 1000; ++ms) {
        char wanted[16];
        // Milliseconds keep all three digits, so 500 stays .500, unlike the hundredths above.
        std::snprintf(wanted, sizeof wanted, "59:58.%03d", ms);
        const double t = second + ms * 0.001;
        // Form 2 is mm:ss.fff of the time of day in clock mode; in duration
        // mode the minutes and seconds of the time itself, which are the same.
        ASSERT_STREQ(FormatTime(t, nullptr, 2), wanted) << d.year << " ms " << ms;
      }
    }
  }
}

// The quick form of code 0 gives the general path's text for every time:
// a table of edges (fraction carries, day and year limits, times just below
// zero, absurd sizes) and a fuzzed set, in both display modes, with either
// separator and with another separator that only the general path takes,
// with and without a second text.
TEST_F(TimeBaseTest, QuickCodeZeroMatchesTheGeneralPath) {
  // Covers both sides of the places where the text changes its shape or the number no longer fits
  // an integer. NaN and the infinities are among them.
  std::vector<double> times = {0.0,         -1e-8,       -1e-7,       -2e-7,        -1.0,      0.5,
                               0.9999999,   0.99999999,  1.0000004,   59.999999,    59.9999996, 86399.9999996,
                               86400.0,     90061.25,    8639999.5,   863999999.75, 1e12 + 0.5, 1e15,
                               1e16,        -1e16,       1e300,       NAN,          INFINITY,   -INFINITY,
                               Time(2024, 3, 5, 6, 7, 8) + 0.25,      Time(2099, 12, 31, 23, 59, 59) + 0.999999,
                               3.4e11,      2.5e11 + 0.000001};
  uint64_t state = 0x9E3779B97F4A7C15ull;
  // Captures the state by reference, so each call continues the sequence.
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int i = 0; i < 20000; ++i) {
    // One random number serves for the size, the scale and the hundredths, by using different bits
    // and remainders of it.
    const uint64_t r = next();
    const double scale[] = {1.0, 100.0, 86400.0, 1e7, 1e9, 3e11, 1e13};
    const double base = static_cast<double>(r >> 11) / 9007199254740992.0 * scale[r % 7];
    // Whole seconds and hundredths as recordings hold them, and any fraction.
    times.push_back(i % 3 == 0 ? std::floor(base) + (r >> 40) % 100 * 0.01 : base);
  }
  // The begin with .9 checks that both paths drop its fraction alike. The two huge values push the
  // sum out of the range of real dates, one upwards and one below zero.
  const double begins[] = {0.0, Time(2024, 3, 5, 6, 0, 0) + 0.9, 3e11, -5e11};
  const char separators[] = {'.', ',', ';'};
  for (int mode = 0; mode <= 1; ++mode)
    for (double begin : begins)
      for (char sep : separators)
        for (int withSecond = 0; withSecond <= 1; ++withSecond) {
          TimeDisplayMode() = mode;
          g_begin = begin;
          DecimalSeparator() = sep;
          for (double t : times) {
            // The buffers start with different texts, so a path that leaves its second text
            // unwritten makes the comparison fail.
            char second[kTimeTextSize] = "x", generalSecond[kTimeTextSize] = "y";
            // Copied into strings because the returned pointer belongs to the formatter, and the
            // second call may reuse the memory behind it.
            const std::string quick = FormatTime(t, withSecond ? second : nullptr, 0);
            const std::string general = FormatTimeGeneral(t, withSecond ? generalSecond : nullptr, 0);
            ASSERT_EQ(quick, general) << t << " mode " << mode << " begin " << begin << " sep " << sep;
            if (withSecond) {
              ASSERT_STREQ(second, generalSecond) << t;
            }
          }
        }
}

// 06:00:00 plus 3725.5 s, which is 01:02:05.5, gives 07:02:05.5. Had the .9 of the begin been
// added as well, the result would be 07:02:06.4.
TEST_F(TimeBaseTest, FormatTimeClockModeAddsTheMeasurementBegin) {
  TimeDisplayMode() = 1;
  g_begin = Time(2024, 3, 5, 6, 0, 0) + 0.9;  // only whole seconds count
  const FormatCase cases[] = {
      {3725.5, 0, "2024.03.05 07:02:05.5"},
      {3725.5, 1, "07:02:05"},
      {3725.5, 2, "02:05.500"},
      {3725.5, 3, "05.500000"},
      {3725.5, 5, "07:02:05.500000"},
      {3725.5, 11, "01:02:05.5"},  // always a duration
      {3725.5, -3, "01:02:05"},    // negative codes take the time as it is
  };
  for (const FormatCase& c : cases)
    EXPECT_STREQ(FormatTime(c.t, nullptr, c.code), c.expected) << "code " << c.code;
}

// Given a second buffer, a form with date and time returns the date and writes the time of day to
// the buffer. Forms with just one of the two return it and leave the buffer empty.
TEST_F(TimeBaseTest, FormatTimeWithSecondTextSplitsDateAndTimeOfDay) {
  TimeDisplayMode() = 1;
  g_begin = Time(2024, 3, 5, 6, 0, 0);
  struct Case {
    double t;
    int code;
    const char* result;
    const char* second;
  } cases[] = {
      {3725.5, 0, "2024.03.05", "07:02:05.5"},
      {3725.5, 1, "2024.03.05", "07:02:05"},
      {3725.5, 2, "2024.03.05", "02:05.500"},
      {Time(2024, 3, 5, 6, 7, 8), -4, "05.03.2024", "06:07:08"},
      {Time(2024, 3, 5, 6, 7, 8), -2, "2024.03.05", ""},
      {Time(2024, 3, 5, 6, 7, 8), -3, "06:07:08", ""},
  };
  for (const Case& c : cases) {
    // The preset text shows that the buffer is cleared even when there is nothing to put into it,
    // so callers may print it without a check.
    char second[kTimeTextSize] = "junk";
    EXPECT_STREQ(FormatTime(c.t, second, c.code), c.result) << "code " << c.code;
    EXPECT_STREQ(second, c.second) << "code " << c.code;
  }
  // Durations never fill the second text.
  TimeDisplayMode() = 0;
  char second[kTimeTextSize] = "junk";
  EXPECT_STREQ(FormatTime(65.0, second, 1), "00:01:05");
  EXPECT_STREQ(second, "");
}

// The points inside a date such as 05.03.2024 stay as they are. Code 4 begins with the separator
// itself, so there the setting changes the first character.
TEST_F(TimeBaseTest, FormatTimeUsesTheDecimalSeparatorForFractionsOnly) {
  DecimalSeparator() = ',';
  const double t = Time(2024, 3, 5, 6, 7, 8) + 0.25;
  EXPECT_STREQ(FormatTime(1.5, nullptr, 0), "00:00:01,5");
  EXPECT_STREQ(FormatTime(5.0, nullptr, 11), "05,0");
  EXPECT_STREQ(FormatTime(0.5, nullptr, 11), "0,5");
  EXPECT_STREQ(FormatTime(3725.125, nullptr, 4), ",125000");
  EXPECT_STREQ(FormatTime(t, nullptr, -6), "05.03.2024 06:07:08,25");
  EXPECT_STREQ(FormatTime(t, nullptr, 10), "2024.03.05 06:07:08,25");
}

TEST_F(TimeBaseTest, FormatTimeOfAbsurdTimesStaysInItsBuffer) {
  // None of these can be split into a real date or into hours that fit two digits, so the test
  // asks for no text but checks that both results end within their buffers.
  const double bad[] = {1e300, 1e18, NAN, INFINITY, 9e15};
  const int codes[] = {-6, -1, 0, 1, 4, 10, 11, 13, 14};
  for (int mode = 0; mode <= 1; ++mode) {
    TimeDisplayMode() = mode;
    for (double t : bad)
      for (int code : codes) {
        // Deliberately not initialised: each code has to terminate the second text itself, or the
        // length check below would read undefined content.
        char second[kTimeTextSize];
        const char* text = FormatTime(t, second, code);
        EXPECT_LT(strlen(text), static_cast<size_t>(kTimeTextSize));
        EXPECT_LT(strlen(second), static_cast<size_t>(kTimeTextSize));
        // The negative times go through without a second buffer, which covers the null case for
        // the same codes.
        text = FormatTime(-t, nullptr, code);
        EXPECT_LT(strlen(text), static_cast<size_t>(kTimeTextSize));
      }
  }
}

}  // namespace
