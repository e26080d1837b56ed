#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/settings_helpers.h"
#include "core/model/time_base.h"
#include "views/print/listing_time.h"

namespace {

// Rows one after the other and the part the listing prints for each.
struct Row {
  const char* text;
  const char* printed;
};

void ExpectColumn(const std::vector<Row>& rows) {
  ListingTimeColumn column;
  for (const Row& r : rows) {
    char part[16];
    ListingTimePart(&column, r.text, ',', part, sizeof part);
    EXPECT_STREQ(r.printed, part) << r.text;
  }
}

TEST(ListingTime, PartByFirstDifference) {
  ExpectColumn({
      {"2003.05.06 10:20:30", "10:20:30"},          // first row: against itself
      {"2003.05.06 10:20:30", "10:20:30"},          // no difference
      {"2003.05.06 10:20:31", "10:20:31"},          // second, m 19 < 24: 11..22
      {"2003.05.06 10:21:00", "10:21:00"},          // minute, m < 24
      {"2003.05.06 11:00:00", "11:00:00"},          // hour: 11..22
      {"2003.05.07 00:00:00", "07 00:00:00"},       // new day: 8..18
      {"2003.06.01 00:00:00", "06.01 00:00"},       // month: 5..15
      {"2004.01.01 00:00:00", "2004.01.01"},        // year: the date alone
  });
}

// Texts given to the column may hold more fraction digits than record
// times do (see RecordTimesKeepMicroseconds); the rules take them as well.
TEST(ListingTime, FractionsAndLengthening) {
  ExpectColumn({
      {"2003.05.06 10:20:30,125", "10:20:30"},  // first row: no difference
      // Minute changes with milliseconds (m 23): hours to milliseconds.
      {"2003.05.06 10:21:31,125", "10:21:31,125"},
      {"2003.05.06 10:21:31,25", "31,250"},  // fraction: 17..28 of the lengthened text
      {"2003.05.06 10:21:32", "10:21:32,000"},  // lengthened (m 23 < 24): 11..22
      {"2003.05.06 10:21:32,123456", "32,123456"},
      {"2003.05.06 10:21:33,123456", "21:33,123456"},  // second, m 26: 14..25
      {"2003.05.06 10:21:34,123456789", "21:34,123456"},  // second, m 26 again
      {"2003.05.06 10:21:35,123456789", "35,123456789"},  // m 29 >= 27: 17..28
      {"2003.05.06 10:22:35,123456789", "22:35,123456"},  // minute, m >= 24: 14..25
  });
}

// Record times print with whole microseconds, as FormatTime code 10 writes
// them: rows that differ below a microsecond are the same time, and a
// fraction never runs to more than six digits.
TEST(ListingTime, RecordTimesKeepMicroseconds) {
  const char keptSeparator = DecimalSeparator();
  DecimalSeparator() = ',';
  const double second = 4.1e8;
  const std::string full = FormatTime(second + 0.123456789, nullptr, 10);
  EXPECT_EQ(full.substr(full.size() - 7), ",123456");
  struct Case {
    double t;
    int length;         // of the printed part
    const char* tail;   // its last characters
  } rows[] = {
      {second + 0.1234561, 8, ""},            // first row: hh:mm:ss
      {second + 0.1234564, 8, ""},            // the same microsecond: no difference
      {second + 0.123457, 9, ",123457"},      // a new microsecond: 17..28, to the text's end
      {second + 1.123456789, 12, ",123456"},  // a new second, m 26: 14..25
  };
  ListingTimeColumn column;
  for (const Case& r : rows) {
    char part[16];
    const int n = ListingTimePartAt(&column, r.t, ',', part, sizeof part);
    const std::string got(part), tail(r.tail);
    EXPECT_EQ(n, r.length) << got;
    EXPECT_EQ(got.substr(got.size() < tail.size() ? 0 : got.size() - tail.size()), tail) << got;
  }
  DecimalSeparator() = keptSeparator;
}

// The column that formats only each new second prints what the column of
// the full FormatTime texts prints, row by row, over a long recording of
// mixed steps: sub-microsecond to years, fractions with trailing zeros,
// times just below a whole second, steps back, both separators and one
// that the quick path leaves to FormatTime.
TEST(ListingTime, QuickColumnEqualsTheColumnOfFullTexts) {
  const char keptSeparator = DecimalSeparator();
  std::mt19937 random(20031);
  const double steps[] = {0.0,     1e-7,  4e-7,   1e-6,  0.000125, 0.001, 0.01,     0.1,     0.25,
                          0.5,     1.0,   1.5,    59.0,  60.0,     3599.0, 3600.0, 86399.999, 86400.0,
                          2.6e6,   3.2e7, 1.0e-3, 0.123456, 0.9999999};
  for (char separator : {',', '.', ';'}) {
    DecimalSeparator() = separator;
    for (char decimal : {',', '.'}) {
      ListingTimeColumn quick, full;
      double t = 4.1e8 + (random() % 1000000) * 1e-6;
      for (int row = 0; row < 20000; ++row) {
        const int pick = static_cast<int>(random() % (sizeof steps / sizeof steps[0]));
        double step = steps[pick];
        if (random() % 16 == 0) step = -step;                         // a step back
        if (random() % 64 == 0) step = std::floor(t + 1) - 5e-8 - t;  // just below the next second
        t += step;
        // Often on a whole second or a round fraction: trailing zeros.
        if (random() % 8 == 0) t = std::floor(t);
        if (random() % 4 == 0) t = std::round(t * 1000) / 1000;
        if (t < 0) t = 0;
        char want[16], got[16];
        // Kept before the next call overwrites it.
        const std::string text = FormatTime(t, nullptr, 10);
        const int wantLength = ListingTimePart(&full, text.c_str(), decimal, want, sizeof want);
        const int gotLength = ListingTimePartAt(&quick, t, decimal, got, sizeof got);
        ASSERT_STREQ(want, got) << "row " << row << " t " << t << " " << text << " separator " << separator;
        ASSERT_EQ(wantLength, gotLength);
        ASSERT_EQ(static_cast<int>(std::strlen(got)), gotLength);
      }
      // A row given as text in between is compared in full by the next one.
      char want[16], got[16];
      ListingTimePart(&full, "2003.05.06 10:20:30,5", decimal, want, sizeof want);
      ListingTimePart(&quick, "2003.05.06 10:20:30,5", decimal, got, sizeof got);
      ListingTimePart(&full, FormatTime(t, nullptr, 10), decimal, want, sizeof want);
      ListingTimePartAt(&quick, t, decimal, got, sizeof got);
      EXPECT_STREQ(want, got);
    }
  }
  DecimalSeparator() = keptSeparator;
}

}  // namespace
