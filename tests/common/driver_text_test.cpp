/*
 * Pins down how numbers, dates and durations turn into text and back, under rules that differ with
 * the text set passed in. The number, time and date parsers return 1 or 0 and write the result
 * through a pointer; the formatters fill a caller's buffer of a given size. Device clocks count
 * days and milliseconds, which are first turned into calendar fields or into seconds since 1990.
 * The decimal sign and short date pattern come from settings outside the calls, so tests that
 * change them use the fixture that resets them.
 */
#include "common/driver_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/platform.h"

namespace {

// Sets the regional settings for one test and restores the defaults.
class DriverTextRegional : public testing::Test {
 protected:
  void TearDown() override {
    SetUserProfileValue("intl", "sDecimal", "");
    SetUserProfileValue("intl", "sShortDate", "");
  }
};

std::string Value(double v, int decimals) {
  char out[64];
  FormatValue(out, sizeof out, v, decimals);
  return out;
}

// A refused text still has an expected value: what was read before the parser gave up, such as 12
// for "12a". A limit of -1 means no limit; otherwise it caps the digits kept after the decimal
// sign.
struct ParseCase {
  const char* text;
  int limit;
  DriverTextSet set;
  int ok;
  double value;
};

TEST(DriverText, ParseNumberTable) {
  const DriverTextSet K = DriverTextSet::kFamilyK, M = DriverTextSet::kMultimeter,
                      S = DriverTextSet::kScanner, C = DriverTextSet::kCalibrator;
  // Digits past the limit are dropped, not rounded: "254.9" with limit 0 gives 254. Family K takes
  // an exponent after a whole number ("1e3") but not after a fraction or with a plus sign, while
  // the multimeter set takes both.
  const ParseCase cases[] = {
      {" -1,5", -1, K, 1, -1.5},  {".25", -1, K, 1, 0.25},     {"1e3", -1, K, 1, 1000},
      {"1.5e3", -1, K, 0, 1.5},   {"12 ", -1, K, 1, 12},       {"12a", -1, K, 0, 12},
      {"3.14159", 2, K, 1, 3.14}, {"254.9", 0, K, 1, 254},     {"", -1, K, 0, 0},
      {"-", -1, K, 0, 0},         {"+5", -1, K, 0, 0},         {"1e-2", -1, K, 1, 0.01},
      {"1e999", -1, K, 0, 0},     {"1.5e3", -1, M, 1, 1500},   {"1.5e+3", -1, M, 1, 1500},
      {"1e+3", -1, K, 0, 1},      {"1.5e3", -1, S, 0, 1.5},    {"\t\r\n7", -1, K, 1, 7},
      {"2,999", 1, K, 1, 2.9},
      // The calibrator set reads numbers as the multimeter set does: the
      // digits past the limit count for nothing (its digit runs with a
      // limit keep one more as tenths, but not inside a number).
      {"2,999", 1, C, 1, 2.9},    {"-0.125E+1", -1, C, 1, -1.25}, {"+3", -1, C, 0, 0},
  };
  for (const ParseCase& c : cases) {
    // No case expects -99, so a parser that returns without writing its result fails here, even
    // for a refused text.
    double v = -99;
    EXPECT_EQ(ParseNumber(c.text, &v, c.limit, c.set), c.ok) << c.text;
    EXPECT_NEAR(v, c.value, 1e-9) << c.text;
  }
}

TEST(DriverText, ParseDigitRunCountsEveryDigitButKeepsTheLimit) {
  double v = 0;
  int count = 0;
  const char* rest = ParseDigitRun("98765x", &v, &count, 3);
  EXPECT_EQ(*rest, 'x');
  EXPECT_EQ(count, 5);
  EXPECT_EQ(v, 987);
  // Both results are cleared so that nothing from the first run can pass for the second. Of 98765,
  // three digits give 987, the fourth adds 0.6 and the fifth is dropped without rounding.
  v = 0;
  count = 0;
  ParseDigitRun("98765", &v, &count, 3, true);  // calibrator: one more digit as tenths
  EXPECT_NEAR(v, 987.6, 1e-9);
}

TEST_F(DriverTextRegional, FormatValueWithDecimalsAndExponent) {
  // With no decimals, 99999 is still written out, while 123456 is scaled by a thousand to 123E3.
  EXPECT_EQ(Value(123456, 0), "123E3");
  EXPECT_EQ(Value(99999, 0), "99999");
  EXPECT_EQ(Value(-123456, 0), "-123E3");
  // Halves round away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
  EXPECT_EQ(Value(2.5, 0), "3");
  EXPECT_EQ(Value(-2.5, 0), "-3");
  EXPECT_EQ(Value(0.05, 2), "0.05");
  EXPECT_EQ(Value(-0.05, 2), "-0.05");
  EXPECT_EQ(Value(1234.5678, 2), "1234.57");
  EXPECT_EQ(Value(0, 3), "0.000");
  EXPECT_NE(Value(1e300, 0).find("E29"), std::string::npos);  // ends, however large
  EXPECT_EQ(Value(1.0 / 0.0, 0), "- - - -");
  // Four bytes hold three characters and the terminating zero; the rest of the text is cut off.
  char tiny[4];
  FormatValue(tiny, sizeof tiny, 123456789, 2);
  EXPECT_STREQ(tiny, "123");
  SetUserProfileValue("intl", "sDecimal", ",");
  EXPECT_EQ(Value(0.05, 2), "0,05");
}

TEST(DriverText, DeviceCalendar) {
  struct tm t;
  // Day 0 is 1 January of year 0 and every fourth year is a leap year, so a year's first day is
  // year / 4 * 1461 plus the days of the years since the last leap year.
  DayMsToTm(&t, kDeviceDay1990, 0);
  EXPECT_EQ(t.tm_year + 1900, 1990);
  EXPECT_EQ(t.tm_mon, 0);
  EXPECT_EQ(t.tm_mday, 1);
  EXPECT_EQ(t.tm_hour, 0);
  EXPECT_EQ(t.tm_wday, 1);  // a Monday
  // Days within a year count from 0, so 31 + 28 = 59 is 29 February.
  DayMsToTm(&t, 2024 / 4 * 1461 + 59, 3600000 + 61000);  // 2024-02-29 01:01:01
  EXPECT_EQ(t.tm_mon, 1);
  EXPECT_EQ(t.tm_mday, 29);
  EXPECT_EQ(t.tm_min, 1);
  EXPECT_EQ(t.tm_sec, 1);
  // Milliseconds past the day carry into the next day as mktime would.
  DayMsToTm(&t, kDeviceDay1990, 86400000 + 5000);
  EXPECT_EQ(t.tm_mday, 2);
  EXPECT_EQ(t.tm_sec, 5);
  DayMsToTm(&t, -5, -1);  // no crash on a bad clock
  // Round trip over every day through 2099: the four-year rule and the
  // Gregorian calendar agree there, and nothing is clamped to 2035.
  for (int32_t day = kDeviceDay1990 - 3000; day < kDeviceDayLimit; day += 17) {
    // 45296789 ms is 12:34:56.789. A struct tm has no milliseconds, so the way back gives
    // 45296000. The step of 17 samples days at shifting places in the four-year cycle.
    DayMsToTm(&t, day, 45296789);
    int32_t d2, ms2;
    TmToDayMs(t, &d2, &ms2);
    ASSERT_EQ(d2, day);
    ASSERT_EQ(ms2, 45296000);
  }
  DayMsToTm(&t, kDeviceDayLimit - 1, 0);
  EXPECT_EQ(t.tm_year + 1900, 2099);
  EXPECT_EQ(t.tm_mon, 11);
  EXPECT_EQ(t.tm_mday, 31);
}

TEST(DriverText, DayMsToTime1990AcceptsEveryDayThrough2099) {
  // A day outside the range gives 0, the same number as the first moment of 1990, so a caller
  // cannot tell the two apart by the result.
  EXPECT_EQ(DayMsToTime1990(kDeviceDay1990 - 1, 0), 0);
  EXPECT_EQ(DayMsToTime1990(kDeviceDay1990, 1500), 1.5);
  // 2029-12-23 used to read as 0 (1990).
  EXPECT_EQ(DayMsToTime1990(741449, 0), 14601.0 * 86400);
  // The factor is a double because the product, 40176 * 86400 = 3471206400, does not fit in a
  // signed 32-bit integer.
  EXPECT_EQ(DayMsToTime1990(kDeviceDayLimit - 1, 0), (kDeviceDayLimit - 1 - kDeviceDay1990) * 86400.0);
  EXPECT_EQ(DayMsToTime1990(kDeviceDayLimit, 0), 0);
  char text[40];
  // 2031 is the fourth year of its cycle, so 3 * 365 + 1 days precede it, the extra one from 2028;
  // day 40 of the year is 10 February.
  FormatTimeValue(text, sizeof text, DayMsToTime1990(2031 / 4 * 1461 + 3 * 365 + 1 + 40, 0), 0);
  EXPECT_STREQ(text, "10.02.2031 00:00:00");
}

TEST_F(DriverTextRegional, FormatDateTimeFollowsTheShortDatePattern) {
  struct tm t;
  DayMsToTm(&t, 2026 / 4 * 1461 + 2 * 365 + 1 + 31 + 28 + 4, 13 * 3600000 + 5 * 60000 + 9000);  // 2026-03-05
  char out[64];
  SetUserProfileValue("intl", "sShortDate", "dd.MM.yyyy");
  // Mode 1 gives the date, 2 the time and 3 both. The last argument is milliseconds, written as a
  // fraction without trailing zeros: 500 gives .5, 120 gives .12 and 0 gives no fraction.
  FormatDateTime(t, out, sizeof out, 3, 500);
  EXPECT_STREQ(out, "05.03.2026 13:05:09.5");
  FormatDateTime(t, out, sizeof out, 3, 0);
  EXPECT_STREQ(out, "05.03.2026 13:05:09");
  FormatDateTime(t, out, sizeof out, 2, 120);
  EXPECT_STREQ(out, "13:05:09.12");
  SetUserProfileValue("intl", "sShortDate", "M/d/yy");
  FormatDateTime(t, out, sizeof out, 1, -1);
  EXPECT_STREQ(out, "3/5/26");
  // A '%' is a character of the pattern; a fourth field stays empty.
  SetUserProfileValue("intl", "sShortDate", "%s%n d/M/y/dd");
  // The separator before the empty fourth field is still written, hence the slash at the end.
  FormatDateTime(t, out, sizeof out, 1, -1);
  EXPECT_STREQ(out, "%s%n 5/3/26/");
  SetUserProfileValue("intl", "sDecimal", ",");
  FormatDateTime(t, out, sizeof out, 2, 250);
  EXPECT_STREQ(out, "13:05:09,25");
}

TEST(DriverText, DurationAndElapsedTexts) {
  char out[64] = "x";
  DurationText(out, sizeof out, 1500, false);  // minutes
  // DurationText appends to what the buffer holds, so the "x" stays in front and the buffer is
  // emptied before the next call. 1500 minutes is one day and one hour.
  EXPECT_STREQ(out, "x1.01:00");
  out[0] = 0;
  DurationText(out, sizeof out, 3725, true);
  EXPECT_STREQ(out, "01:02:05");
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{75.25, "01:15.25"}, {5, "5"}, {3600, "01:00:00"}, {90061.5, "1.01:01:01.5"}, {0.01, "0.01"}};
  for (const auto& c : cases) {
    // ElapsedText replaces the old content, so the buffer needs no clearing between cases.
    ElapsedText(out, sizeof out, c.seconds);
    EXPECT_STREQ(out, c.text) << c.seconds;
  }
}

TEST(DriverText, FamilyIFormats) {
  char out[64];
  // Negative decimals select time forms: -1 a date, -2 hours to seconds, -3 hours and minutes.
  // Here seconds count from 1970, not 1990.
  FormatFixed(out, sizeof out, 3725, -2);
  EXPECT_STREQ(out, " 1:02:05");
  FormatFixed(out, sizeof out, 3725, -3);
  EXPECT_STREQ(out, " 1:02");
  FormatFixed(out, sizeof out, 86400.0 * 365, -1);
  EXPECT_STREQ(out, "1971/01/01");
  FormatFixed(out, sizeof out, 86400.0 * 365 + 3725, -1, DriverTextSet::kCalibrator);
  EXPECT_STREQ(out, "71.01.01");
  FormatFixed(out, sizeof out, 86400.0 * 365 + 3725, -2, DriverTextSet::kCalibrator);
  EXPECT_STREQ(out, "01:02:05");
  FormatFixed(out, sizeof out, 123456, 0);
  EXPECT_STREQ(out, "123456");  // no exponent form in the family I sets
  // The engineering form keeps six significant digits and an exponent divisible by three; the
  // scientific form below keeps its mantissa between 0.1 and 1.
  FormatEngineering(out, sizeof out, 0.0012345);
  EXPECT_STREQ(out, "1.23450E-3");
  FormatEngineering(out, sizeof out, -12345);
  EXPECT_STREQ(out, "-12.3450E3");
  FormatScientific(out, sizeof out, 1234.5);
  EXPECT_STREQ(out, "0.12345E+4");
  FormatScientific(out, sizeof out, 0.05);
  EXPECT_STREQ(out, "0.5E-1");
  double s = 0;
  EXPECT_EQ(ParseTimeSpan(" 1:02:03", &s, false), 1);
  EXPECT_EQ(s, 3723);
  // With the flag set, a lone number is minutes: 12 gives 720 seconds, while 75 is refused.
  EXPECT_EQ(ParseTimeSpan("75", &s, true), 0);
  EXPECT_EQ(ParseTimeSpan("1:60", &s, false), 0);
  EXPECT_EQ(ParseTimeSpan("12", &s, true), 1);
  EXPECT_EQ(s, 720);
  EXPECT_EQ(ParseDate("26/3/5", &s), 1);
  EXPECT_EQ(s, 1772668800.0);  // 2026-03-05
  EXPECT_EQ(ParseDate("26.3.5", &s), 0);
  EXPECT_EQ(ParseDate("26.3.5", &s, DriverTextSet::kCalibrator), 1);
  // Two-digit years fall in either century: 95 is 1995, while 26 above is 2026.
  EXPECT_EQ(ParseDate("95/1/1", &s), 1);
  EXPECT_EQ(s, 788918400.0);
  EXPECT_EQ(ParseDate("2090/1/1", &s), 0);
  EXPECT_EQ(ParseDate("99999999999/1/1", &s), 0);
  EXPECT_EQ(ParseTimeValue("1:00", -3, &s), 1);
  EXPECT_EQ(ParseTimeValue("1:00", -3, &s, DriverTextSet::kScanner), 0);
}

// Stands in for the text lookup and puts the id into the text, so the expected strings show which
// id was asked for.
int VT_STDCALL WeekdayTexts(int id, char* buffer, int size) {
  std::string t = "day" + std::to_string(id);
  snprintf(buffer, size, "%s", t.c_str());
  return static_cast<int>(strlen(buffer));
}

TEST(DriverText, ClockTextAndFileFilter) {
  char out[64];
  FormatClockText(out, sizeof out, 1772668800.0 + 3723, kMultimeterWeekdayBase, WeekdayTexts);
  EXPECT_STREQ(out, "1:02:03, day21534");  // a Thursday; the weekday text is cut to 8
  char title[256], filter[520];
  BuildFileFilter(title, filter, 1, 2, "prm", "K", WeekdayTexts);
  EXPECT_STREQ(title, "day1");
  // The filter is a list of zero-terminated texts closed by one more zero. The literal's own
  // terminator is that last zero, and memcmp over sizeof compares past the inner zeros where a
  // string compare would stop.
  const char expected[] = "day2\0K*.prm\0day28503\0*.*\0";
  EXPECT_EQ(memcmp(filter, expected, sizeof expected), 0);
}

}  // namespace
